/*
 * Turns a palette number into a colour, computed afresh on each call with no stored state. Numbers
 * 0 to 173 all have an entry; some are fixed, some are greys shaded by the caller's tint, and some
 * are derived from another entry by a recursive call. Numbers stacked on one return share its
 * colour, so editing that line changes them all.
 */
#include "touch/PaletteColours.h"

namespace
{
// The top byte is the alpha, so an opaque colour needs its leading ff: 0x00151819 would be fully
// transparent.
juce::Colour argb (juce::uint32 value) { return juce::Colour (value); }

// Gives an opaque colour. Each part has to lie within 0 to 255, as the casts wrap anything else:
// 256 becomes 0.
juce::Colour rgb (int r, int g, int b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }
} // namespace

juce::Colour getPaletteColour (int n, PaletteTint tint)
{
    // Builds the colour from hue, saturation and brightness. The tint weakens as the grey gets
    // lighter: with a tint saturation of 0.4, a brightness of 0.5 gets a saturation of 0.2 and
    // 0.95 gets only 0.02. A tint saturation of 0 gives a neutral grey whatever the hue.
    auto grey = [tint] (float brightness) { return juce::Colour (tint.hue, (1.0f - brightness) * tint.saturation, brightness, 1.0f); };

    // The entries that call back into this function name one that does not do so itself, so the
    // recursion is one level deep. Keep it that way: two entries naming each other would never
    // return.
    switch (n)
    {
        case 0: return argb (0xff151819);
        case 1:
        case 4:
        case 19:
        case 45: return grey (0.95f);
        case 2: return rgb (60, 64, 68);
        case 3:
        case 24:
        case 64:
        case 65:
        case 88:
        case 92:
        case 134: return argb (0xffffffff);
        case 5:
        case 14:
        case 18: return grey (0.5f);
        case 6: return grey (0.3f);
        case 7:
        case 13: return grey (0.6f);
        case 8:
        case 99:
        case 158: return rgb (46, 48, 52);
        case 9: return grey (0.12f);
        case 10: return rgb (238, 238, 238);
        case 11: return grey (0.35f);
        case 12: return grey (0.98f);
        case 15: return grey (0.2f);
        case 16: return rgb (82, 82, 87);
        case 17: return grey (0.9f);
        case 20: return rgb (240, 240, 240);
        case 21: return rgb (255, 150, 0);
        // Follows entry 21, so a new orange there carries over to this one and the next. The float
        // overload takes a fraction: 0.15 is about 38 of 255.
        case 22: return getPaletteColour (21, tint).withAlpha (0.15f);
        case 23: return getPaletteColour (21, tint).withAlpha (0.05f);
        case 25: return rgb (106, 110, 106);
        case 26: return rgb (0, 50, 59);
        case 27: return rgb (30, 84, 97);
        case 28: return rgb (10, 64, 77);
        case 29:
        case 119:
        case 120: return rgb (129, 212, 247);
        case 30: return rgb (55, 179, 74);
        case 31:
        case 109: return rgb (204, 31, 61);
        case 32:
        case 37:
        case 69:
        case 117:
        case 126:
        case 129:
        case 133:
        case 164: return argb (0xff000000);
        case 33: return argb (0xffeae9d7);
        case 34: return getPaletteColour (27, tint);
        case 35: return juce::Colours::lightgrey.darker (0.3f);
        // darker divides each channel by one plus the amount, so light grey's 211 becomes about
        // 162.
        case 36: return argb (0xffe8e8e3);
        case 38: return argb (0xff333333);
        case 39: return argb (0xff555555);
        case 40: return argb (0xffb0e0e6);
        // The cast picks the overload that takes an alpha byte; a plain int would be ambiguous
        // between that and the fraction. 0x80 is 128 of 255, about half.
        case 41: return getPaletteColour (40, tint).withAlpha ((juce::uint8) 0x80);
        case 42: return grey (0.75f);
        case 43:
        case 56: return grey (0.25f);
        case 44: return rgb (32, 40, 48);
        case 46:
        case 159: return rgb (59, 61, 65);
        case 47: return rgb (194, 194, 194);
        case 48: return juce::Colours::orange.darker (0.2f);
        case 49:
        case 70:
        case 104:
        case 163: return argb (0xff1e2023);
        case 50:
        case 52: return argb (0xff436d7e);
        case 51: return argb (0xff7e4343);
        case 53: return argb (0xff437e4e);
        case 54: return argb (0xff303e48);
        // brighter shrinks each channel's distance to 255 by the factor 1 / 1.16: the red of entry
        // 54, 0x30 or 48, rises to about 76.
        case 55: return getPaletteColour (54, tint).brighter (0.16f);
        case 57: return grey (0.26f);
        case 58: return rgb (167, 214, 255);
        case 59: return rgb (34, 35, 39);
        // Tied to entry 59 and not stacked with it; a change there reaches these three as well.
        case 60:
        case 61:
        case 171: return getPaletteColour (59, tint);
        // One step of red away from entry 46, which is 59, 61, 65, so the two can't be merged
        // without changing a colour.
        case 62: return rgb (60, 61, 65);
        case 63: return getPaletteColour (76, tint);
        case 66: return rgb (90, 91, 95);
        case 67: return rgb (200, 200, 200);
        case 68:
        case 79:
        case 105:
        case 108:
        case 145: return argb (0xff3b3c40);
        // Close to entry 59 but not equal: the red here is 0x21, or 33, against 34 there.
        case 71:
        case 77:
        case 149:
        case 165:
        case 170: return argb (0xff212327);
        case 72:
        case 75: return argb (0xff2d2f33);
        case 73: return rgb (150, 153, 155);
        case 74: return argb (0xff2b2a2c);
        case 76: return argb (0xffbabcbe);
        case 78:
        case 136:
        case 144:
        case 153:
        case 161: return argb (0xffc7ced1);
        case 80: return argb (0xff0d1f26);
        case 81: return argb (0xff2cb1cb);
        case 82: return argb (0xff63c089);
        case 83: return argb (0xff9ac84b);
        case 84: return argb (0xffc93d3e);
        case 85:
        case 91:
        case 113: return argb (0xffd3cab9);
        case 86:
        case 89: return argb (0xff5c6163);
        case 87:
        case 96:
        case 162: return argb (0xff838689);
        case 90: return argb (0xffd8d8d8);
        case 93: return argb (0xff414347);
        case 94: return argb (0xff6f7174);
        case 95:
        case 146: return argb (0xff495157);
        case 97: return argb (0xffbfbfc0);
        // Takes the value of entry 104, which is stacked with 49 further up; the order of the
        // cases has no effect on the lookup.
        case 98: return getPaletteColour (104, tint);
        case 100: return argb (0xff79c8e9);
        case 101: return argb (0xff1b677f);
        case 102: return argb (0xff092e3c);
        case 103: return argb (0xff871424);
        case 106: return argb (0xff999999);
        case 107: return argb (0xff5a5e60);
        case 110: return rgb (130, 23, 37);
        case 111: return argb (0xff3a3c3d);
        case 112: return argb (0xfff0e4e6);
        case 114: return argb (0xff34b476);
        case 115:
        case 148:
        case 152:
        case 155: return argb (0xff1a1c1f);
        case 116: return argb (0xff2c2e2e);
        // Translucent: the alpha byte 0xa6 is 166 of 255, about 65 percent, so what lies beneath
        // shows through.
        case 118: return argb (0xa6015561);
        case 121: return argb (0x7f46484c);
        case 122:
        case 123: return argb (0xffa7a9ac);
        case 124: return argb (0xa60a3b44);
        case 125: return argb (0xff2b6572);
        // Replaces the alpha of an opaque entry and keeps its colour, giving 0x7f2d2f33.
        case 127: return getPaletteColour (72, tint).withAlpha ((juce::uint8) 0x7f);
        case 128: return argb (0xff515151);
        case 130: return argb (0xa63e4045);
        case 131:
        case 132: return argb (0xffd31245);
        case 135: return argb (0xffb1b3b6);
        case 137: return argb (0xff656564);
        case 138: return argb (0xff10a4a0);
        case 139: return argb (0xff36a2c5);
        case 140: return argb (0x597cd1f4);
        // Entry 137 at an alpha of 89 of 255, about 35 percent, the same alpha as entry 140.
        case 141: return getPaletteColour (137, tint).withAlpha ((juce::uint8) 0x59);
        case 142: return argb (0xff24aae1);
        case 143: return argb (0xff959594);
        case 147: return argb (0xff4f5051);
        case 150: return rgb (42, 45, 49);
        case 151: return rgb (50, 52, 55);
        // Dividing by 1.9 roughly halves entry 153: its red of 199 becomes about 104.
        case 154: return getPaletteColour (153, tint).darker (0.9f);
        case 156: return argb (0xff1f2124);
        case 157: return argb (0xffc86b20);
        case 160: return argb (0xff4a5158);
        case 166: return argb (0xfff7e260);
        case 167: return argb (0xff47b473);
        case 168: return argb (0xffce1f3e);
        case 169: return argb (0xff351211);
        // The tint is passed along but has no effect here, since entry 10 is a fixed colour.
        case 172: return getPaletteColour (10, tint);
        case 173: return argb (0xff959699);
        // Negative numbers and those above 173 end here and get transparent black, which draws
        // nothing visible.
        default: return juce::Colour();
    }
}
