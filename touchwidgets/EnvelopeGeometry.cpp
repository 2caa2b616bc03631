/*
 * Computes where the handles of an envelope editor may move and draws the envelope that they
 * describe. layoutHandles() reads handle bounds from a LayoutTarget and gives it back the areas,
 * working from left to right because most stages start where the previous handle stands. Drawing
 * works from a Snapshot of bounds, areas and values: curvePath() builds the line, fillPath()
 * closes it, highlightRegion() picks the band of the pressed handle, and paint() puts them
 * together. Some handles travel a shortened range to keep clear of others, so the layout shifts
 * them and the curve code takes the same shift out again; the two sides must be changed together.
 */
#include "touchwidgets/EnvelopeGeometry.h"

#include <cmath>

namespace EnvelopeGeometry
{
using namespace DefinitionNames;
using Rect = juce::Rectangle<int>;

// The range test needs the handles from pitchLevel1 to pitchReleaseLevel5 to stay consecutive in
// HandleId.
bool isPointHandle (HandleId id) noexcept { return id == decay1Level1 || (id >= pitchLevel1 && id <= pitchReleaseLevel5); }

// Also depends on the order of HandleId: the shape handles must stay together, from attackShape to
// releaseShape.
bool isShapeHandle (HandleId id) noexcept { return id >= attackShape && id <= releaseShape; }

bool isShownForType (HandleId id, Type type) noexcept
{
    const auto t = (int) type;
    switch (id)
    {
        case delay:
        case decay1Level1: return envelopeIsDADDSR (type);
        case attack:
        case decay: return envelopeHasAttackAndDecay (type);
        case hold: return envelopeHasHold (type);
        case sustain: return envelopeHasSustain (type);
        case fade: return envelopeHasFade (type);
        case release: return envelopeHasRelease (type);
        case attackShape:
        // Type 4 shows no shape handles, yet its curve is still bent by the stored shape values.
        case decayShape: return t >= 0 && t <= 3;
        case releaseShape: return t == 2 || t == 3;
        case decay1Shape: return false;
        case pitchLevel1:
        case pitchDelayLevel2:
        case pitchAttackLevel3:
        case pitchDecaySustain:
        case pitchReleaseLevel5: return envelopeIsPitch (type);
        case numHandles: break;
    }
    return false;
}

int levelTop (Style style, int height, int sustainHeight) noexcept
{
    return style == Style::withHeader ? height * 276 / 1000 - sustainHeight / 2 : 0;
}

namespace
{
float centreX (Rect r) { return (float) r.getX() + (float) r.getWidth() * 0.5f; }
float centreY (Rect r) { return (float) r.getY() + (float) r.getHeight() * 0.5f; }

// One layout pass over the target. b() is where a handle stands now, area() is the space it may
// move in. Steps read b() straight after set(), so they need the target to have placed the handle
// in its new area by then; otherwise the following stages start from old positions.
class Layout
{
public:
    Layout (LayoutTarget& t, Type ty, Style st, int w, int h, float s, bool fromEnd, bool f)
        : target (t), type (ty), W (w), H (h), sustainValue (s), decayFromEnd (fromEnd), full (f)
    {
        top = levelTop (st, H, b (sustain).getHeight());
    }

    // A type outside 0 to 6 leaves the handles as they are.
    void run()
    {
        switch ((int) type)
        {
            case 0: layoutAD(); break;
            case 1:
            case 2:
            case 3:
            case 4: layoutStages(); break;
            case 5: layoutPitch(); break;
            case 6: layoutDADDSR(); break;
            default: break;
        }
    }

private:
    Rect b (HandleId id) const { return target.getHandleBounds (id); }
    Rect area (HandleId id) const { return target.getHandleArea (id); }
    void set (HandleId id, int x, int y, int w, int h) { target.setHandleArea (id, { x, y, w, h }); }

    // A shape handle slides along its segment, a fifteenth of the segment away from each end.
    void setShapeArea (HandleId id, int start, int end, int y)
    {
        const auto z = b (id);
        const int span = end - start;
        const int m = span / 15;
        // The width never drops below the handle's own, so a very short segment still holds it. A
        // segment from 10 to 160 gives a margin of 10 and an area from 20 to 150.
        set (id, start + m, y, std::max (span - 2 * m, z.getWidth()), z.getHeight());
    }

    // The attack shape's row: midway between the attack handle and the base line.
    int attackShapeRow() const
    {
        const auto A = b (attack), S = b (sustain);
        // With the attack centre at 20, a height of 210 and a sustain handle 20 high, the base
        // line is at 200 and the middle at 110; a shape handle 10 high then gets y = 105.
        return (int) (((double) A.getY() + A.getHeight() * 0.5 + H - S.getHeight() * 0.5) * 0.5 - b (decayShape).getHeight() / 2);
    }

    void layoutAttackShape (int ys)
    {
        const auto A = b (attack);
        const int zw = b (attackShape).getWidth();
        // The half widths let the centre of the shape handle, not its edge, follow the segment
        // from the curve's start to the attack centre.
        setShapeArea (attackShape, (A.getWidth() - zw) / 2, (int) centreX (A) + zw / 2, ys);
    }

    void layoutAD()
    {
        const auto A0 = b (attack), S0 = b (sustain);
        // Two areas of this width, overlapping by one handle, fill the whole width. With W = 210
        // and a handle of 10, g is 110 and each of the two handles can move 100 pixels.
        const int g = (W + A0.getWidth()) / 2;
        if (full)
        {
            set (attack, 0, top + (S0.getHeight() - A0.getHeight()) / 2, g, A0.getHeight());
            set (sustain, W - (A0.getWidth() + S0.getWidth()) / 2, top, S0.getWidth(), H - top);
        }

        // Has to follow the attack placement above, since the row is taken from the attack
        // handle's current bounds.
        const int ys = attackShapeRow();
        layoutAttackShape (ys);

        const auto A = b (attack), S = b (sustain), D0 = b (decay);
        // With decayFromEnd the decay area stays fixed at the right edge; otherwise it starts at
        // the attack handle and moves along with it.
        set (decay, decayFromEnd ? W - g : A.getX(), H - D0.getHeight() - (S.getHeight() - A.getHeight()) / 2, g, A.getHeight());

        const auto D = b (decay);
        const int zw = b (decayShape).getWidth();
        // The shape handle follows the falling segment, which runs from the decay handle to the
        // right edge in the first case and from the attack to the decay handle in the second.
        if (decayFromEnd)
            setShapeArea (decayShape, (int) ((float) D.getX() + (float) D.getWidth() * 0.5f - (float) (zw / 2)),
                          area (decay).getX() + g - (D.getWidth() - zw) / 2, ys);
        else
            setShapeArea (decayShape, area (decay).getX() + (D.getWidth() - zw) / 2, (int) centreX (D) + zw / 2, ys);
    }

    void layoutStages()
    {
        const int t = (int) type;
        const auto A0 = b (attack), S0 = b (sustain);
        const int aw = A0.getWidth(), ah = A0.getHeight();
        // Width of one stage's area, including the handle itself. For types 3 and 4 with W = 400
        // and handles 20 wide, g is 110 and a handle moves 90 pixels. With attack, decay and
        // release at their far ends, the release centre is at 10 + 90 + 90 + 110 + 90 = 390, half
        // a handle from the right edge; the 110 is the plateau.
        int g = 0;
        if (t == 1)
            g = (W + 3 * aw) / 4;
        else if (t == 2)
            g = (int) ((W - 1.3 * aw) / 5 + aw);
        else
            g = aw / 2 + W / 4;
        const int ya = top + (S0.getHeight() - ah) / 2;

        // Only the attack area depends on full here. The later stages are placed again on every
        // call because they follow the handles before them.
        if (full)
            set (attack, 0, ya, g, ah);

        layoutAttackShape (attackShapeRow());

        const bool withHold = t == 1 || t == 2;
        if (withHold)
        {
            const auto A = b (attack);
            set (hold, A.getX(), A.getY() + A.getHeight(), g, ah);
            // This y is provisional: the step that follows the sustain level, further down,
            // replaces it. Only the x matters until then.
            set (decay, b (hold).getX(), ya + ah + b (decay).getHeight() / 3, g, ah);
            const auto D = b (decay);
            set (sustain, D.getX() + D.getWidth(), top, S0.getWidth(), H - top);
        }
        else
        {
            set (decay, b (attack).getX(), ya + ah + b (decay).getHeight() / 3, g, ah);
            const auto D = b (decay);
            // Half of g to the right of the decay centre, which makes the plateau, twice that
            // distance, g long.
            set (sustain, (int) (centreX (D) + (float) (g / 2) - (float) (S0.getWidth() / 2)), top, S0.getWidth(), H - top);
        }

        {
            const auto D = b (decay), S = b (sustain), A = b (attack);
            const int zw = b (decayShape).getWidth(), zh = b (decayShape).getHeight();
            setShapeArea (decayShape, area (decay).getX() + (D.getWidth() - zw) / 2, (int) centreX (D) + zw / 2,
                          (int) ((centreY (S) + centreY (A) - (float) zh) * 0.5f));
        }

        const auto Dn = b (decay), Sn = b (sustain);
        // The sustain handle marks the middle of the plateau, so the plateau ends as far behind it
        // as it began before it: a decay centre at 100 and a sustain centre at 130 give 160.
        // stagePoints() and layoutDADDSR() follow the same rule.
        const int n = (int) ((centreX (Sn) - centreX (Dn)) * 2.0f + centreX (Dn));

        if (t != 1)
        {
            const auto R0 = b (release);
            // Centres the release handle on the base line, starting where the plateau ends.
            set (release, n - R0.getWidth() / 2, H - Sn.getHeight() / 2 - R0.getHeight() / 2, g, ah);
            const auto R = b (release);
            const int zw = b (releaseShape).getWidth(), zh = b (releaseShape).getHeight();
            setShapeArea (releaseShape, area (release).getX() + (R.getWidth() - zw) / 2, (int) centreX (R) + zw / 2,
                          (int) ((centreY (R) + centreY (Sn) - (float) zh) * 0.5f));
        }

        {
            // The decay handle follows the sustain level.
            const auto S = b (sustain), D = b (decay), a = area (decay);
            // Pushes the handle below the sustain centre by up to one attack height, plus one hold
            // height if there is a hold, to clear the rows above. With a centre at 50, a value of
            // 0.5 and all handles 10 high, y is 50 without hold and 55 with it. stagePoints()
            // subtracts the same amounts to find the curve's level.
            float y = (float) (S.getHeight() / 2 + S.getY()) + (float) ah * sustainValue - (float) (D.getHeight() / 2);
            if (withHold)
                y += (float) b (hold).getHeight() * sustainValue;
            set (decay, a.getX(), (int) y, a.getWidth(), a.getHeight());
        }

        if (t == 4)
        {
            const auto F = b (fade);
            // The area stops one release handle's height above the bottom; stagePoints() stretches
            // this shortened travel back to the full range.
            set (fade, n - F.getWidth() / 2, top, F.getWidth(), H - b (release).getHeight() - top);
        }
    }

    void layoutPitch()
    {
        const auto L = b (pitchLevel1);
        // For W = 510 and handles 10 wide, g is 110, so each handle moves 100 pixels. Four such
        // moves and a plateau of 100 bring the release handle's left edge to 500 at most, just
        // inside the width.
        const int g = (W + 4 * L.getWidth()) / 5;
        // As wide as the handle itself, so this one moves only up and down.
        set (pitchLevel1, 0, top, std::max (L.getWidth(), 0), H - top);
        set (pitchDelayLevel2, 0, top, g, H - top);
        set (pitchAttackLevel3, b (pitchDelayLevel2).getX(), top, g, H - top);
        set (pitchDecaySustain, b (pitchAttackLevel3).getX(), top, g, H - top);
        const auto DS = b (pitchDecaySustain);
        // Starts one full handle travel after the decay handle. That gap is the plateau, and
        // stagePoints() finds its end, G, from the same widths.
        set (pitchReleaseLevel5, DS.getX() - DS.getWidth() + g, top, g, H - top);
    }

    void layoutDADDSR()
    {
        const auto A0 = b (attack), De0 = b (delay), D10 = b (decay1Level1), S0 = b (sustain);
        // Six equal stretches, one of them the plateau: with W = 610 and handles 10 wide, g is 110
        // and each stretch is 100 pixels.
        const int g = (D10.getWidth() + 4 * A0.getWidth() + W) / 6;
        const float s = sustainValue;

        if (full)
        {
            set (delay, 0, H - (S0.getHeight() + De0.getHeight()) / 2, g, De0.getHeight());
            set (attack, b (delay).getX(), top + (S0.getHeight() - A0.getHeight()) / 2, g, A0.getHeight());
            // The area leaves out the attack handle's row at the top and the delay handle's row at
            // the bottom. curvePath() maps this shorter travel back to the full level range.
            set (decay1Level1, b (attack).getX(), A0.getHeight() + (S0.getHeight() - D10.getHeight()) / 2 + top, g,
                 H - A0.getHeight() - top - De0.getHeight());
            const auto D0 = b (decay);
            set (decay, b (decay1Level1).getX(), (int) (S0.getHeight() * 0.5 + S0.getY() - D0.getHeight() / 2), g, D0.getHeight());
            set (sustain, b (decay).getX(), top, S0.getWidth(), H - top);
            const auto R0 = b (release);
            set (release, (int) centreX (b (sustain)), H - S0.getHeight() / 2 - R0.getHeight() / 2, g, R0.getHeight());
        }

        auto moveX = [this] (HandleId id, int x)
        {
            const auto a = area (id);
            set (id, x, a.getY(), a.getWidth(), a.getHeight());
        };

        // These moves must run from left to right, because each reads the bounds that the one
        // before it has just changed. Without full they shift the areas but keep their rows and
        // sizes.
        moveX (attack, b (delay).getX());
        moveX (decay1Level1, b (attack).getX());
        moveX (decay, b (decay1Level1).getX());
        {
            const auto D = b (decay), S = b (sustain);
            moveX (sustain, (int) (centreX (D) + (float) ((g - D.getWidth()) / 2) - (float) (S.getWidth() / 2)));
        }
        {
            const auto S = b (sustain), D = b (decay), a = area (decay);
            // Opposite of the shift in curvePath(): at s = 1 the handle sits one attack height
            // below the sustain centre, at s = 0 one delay height above it, and the curve still
            // meets the sustain level.
            const auto y =
                (int) (S.getHeight() * 0.5 + S.getY() + A0.getHeight() * s - b (delay).getHeight() * (1.0f - s) - D.getHeight() / 2);
            set (decay, a.getX(), y, a.getWidth(), a.getHeight());
        }
        {
            const auto S = b (sustain), D = b (decay);
            moveX (release, (int) ((centreX (S) - centreX (D)) * 2.0f + centreX (D) - (float) (b (release).getWidth() / 2)));
        }
    }

    LayoutTarget& target;
    Type type;
    int W, H;
    float sustainValue;
    bool decayFromEnd, full;
    int top = 0;
};

//==============================================================================
// The quadratic segment from P to Q: t = 0 leaves P vertically, 1 horizontally, 0.5 is straight.
void quadTo (juce::Path& p, juce::Point<float> P, juce::Point<float> Q, float t)
{
    // From (0, 100) to (100, 0) the control point goes from (0, 0) at t = 0 through (50, 50) to
    // (100, 100) at t = 1.
    p.quadraticTo (P.x + (Q.x - P.x) * t, Q.y - (Q.y - P.y) * t, Q.x, Q.y);
}

// The power segment from the current point to Q, one line per pixel column: t = 0 is
// straight, larger values reach Q's level sooner.
void powTo (juce::Path& p, juce::Point<float> Q, float t)
{
    const auto P = p.getCurrentPosition();
    // The exponent runs from 1 to 11 for t from 0 to 1. At t = 0.1 it is 2, so halfway along the
    // segment three quarters of the level change is done.
    const float e = t * 10.0f + 1.0f;
    const float span = Q.x - P.x;
    int columns = 0;
    // The column limit bounds the work for very wide segments. If Q is not to the right of P the
    // loop adds nothing and a single line remains.
    for (float d = P.x; d < Q.x && columns < 65536; d += 1.0f, ++columns)
    {
        const float u = (d - P.x) / span;
        p.lineTo (d, (float) (int) ((1.0f - std::pow (1.0f - u, e)) * (Q.y - P.y) + P.y));
    }
    // Ends exactly on Q, because the levels above are cut to whole pixels and callers go on from
    // the path's current position.
    p.lineTo (Q);
}

struct Frame
{
    int left, right, bottom;
};

// The curve keeps half a handle away from the sides and the bottom so that handles at its ends fit
// inside. A width of 400 with an attack handle of 20 gives 10 and 390.
Frame frameOf (const Snapshot& s)
{
    const auto A = s.bounds[attack], S = s.bounds[sustain];
    return { (int) ((float) A.getWidth() * 0.5f), s.width - A.getWidth() / 2, s.height - S.getHeight() / 2 };
}

juce::Point<float> centre (const Snapshot& s, HandleId id) { return { centreX (s.bounds[(size_t) id]), centreY (s.bounds[(size_t) id]) }; }

// The points that the curve, its fill and the highlight share.
struct StagePoints
{
    juce::Point<float> E; // end of the decay (the sustain level)
    float C = 0;          // x where the sustain plateau ends
    float B = 0;          // level at the plateau's end
    float G = 0;          // pitch type: start of the release segment
};

// Fills in the points for any type, but E, C and B are of use only for types 1 to 4 and G only for
// the pitch type.
StagePoints stagePoints (const Snapshot& s)
{
    StagePoints p;
    const int t = (int) s.type;
    const float sv = s.values[sustain];
    const auto A = s.bounds[attack], D = s.bounds[decay], Hd = s.bounds[hold], R = s.bounds[release];
    const bool withHold = t == 1 || t == 2;

    // Takes out the shift that layoutStages() gave the decay handle, which brings the level back
    // to the sustain centre, to within a pixel of rounding.
    p.E = { centreX (D), (float) D.getY() - ((float) A.getHeight() * sv - (float) (D.getHeight() / 2))
                             - (withHold ? (float) Hd.getHeight() * sv : 0.0f) };
    const auto Scx = centreX (s.bounds[sustain]);
    p.C = 2.0f * ((float) (int) Scx - p.E.x) + p.E.x;

    if (t == 4)
    {
        const float f = s.values[fade];
        const float rh = (float) R.getHeight();
        // Lowers the fade centre by 0 at f = 1, by (1 - sv) * rh at f = 0.5 and by the whole
        // release height at f = 0, in a straight line between these. For rh = 10 and sv = 0.75 the
        // shifts are 0, 2.5 and 10. Both branches agree at 0.5, so the level does not jump there.
        p.B = centreY (s.bounds[fade]) - ((sv - 1.0f) * rh + (2.0f * rh * f - rh) * (f < 0.5f ? sv : 1.0f - sv));
    }
    else
    {
        p.B = centreY (s.bounds[sustain]);
    }

    const auto DS = s.bounds[pitchDecaySustain];
    p.G = centreX (DS) + (float) s.areas[pitchDecaySustain].getWidth() - (float) s.bounds[pitchReleaseLevel5].getWidth();
    return p;
}

// Only the value 0 means "do not draw"; a colour with zero alpha but other parts set is still
// painted.
bool isTransparentBlack (juce::Colour c) { return c.getARGB() == 0; }
} // namespace

// With full false, types 0 to 4 keep the attack area and type 6 keeps its rows and sizes, while
// the rest follows the current handles. The pitch type ignores full.
void layoutHandles (LayoutTarget& target, Type type, Style style, int width, int height, float sustainValue, bool decayFromEnd, bool full)
{
    Layout (target, type, style, width, height, sustainValue, decayFromEnd, full).run();
}

juce::Path curvePath (const Snapshot& s)
{
    juce::Path path;
    const auto fr = frameOf (s);
    const juce::Point<float> start ((float) fr.left, (float) fr.bottom);
    const int t = (int) s.type;

    if (t == 0)
    {
        const auto Ac = centre (s, attack), Dc = centre (s, decay);
        path.startNewSubPath (start);
        quadTo (path, start, Ac, s.values[attackShape]);
        // Here the decay handle marks where the fall begins: the curve stays at the attack level
        // up to it and reaches the base at the right edge. Otherwise the handle marks where the
        // fall ends.
        if (s.decayFromEnd)
        {
            const juce::Point<float> P (Dc.x, Ac.y);
            path.lineTo (P);
            quadTo (path, P, { (float) fr.right, Dc.y }, s.values[decayShape]);
        }
        else
        {
            quadTo (path, Ac, Dc, s.values[decayShape]);
        }
    }
    else if (t >= 1 && t <= 4)
    {
        const auto Ac = centre (s, attack);
        const auto sp = stagePoints (s);
        path.startNewSubPath (start);
        quadTo (path, start, Ac, s.values[attackShape]);
        auto P = Ac;
        if (t == 1 || t == 2)
        {
            // Takes the attack's level because the hold handle itself sits one row lower.
            P = { centreX (s.bounds[hold]), Ac.y };
            path.lineTo (P);
        }
        quadTo (path, P, sp.E, s.values[decayShape]);
        if (t == 1)
        {
            path.lineTo ((float) fr.right, sp.B);
        }
        else
        {
            const juce::Point<float> plateauEnd (sp.C, sp.B);
            path.lineTo (plateauEnd);
            quadTo (path, plateauEnd, centre (s, release), s.values[releaseShape]);
        }
    }
    else if (t == 5)
    {
        const auto sp = stagePoints (s);
        const auto DS = centre (s, pitchDecaySustain);
        path.startNewSubPath (centre (s, pitchLevel1));
        path.lineTo (centre (s, pitchDelayLevel2));
        path.lineTo (centre (s, pitchAttackLevel3));
        path.lineTo (DS);
        path.lineTo (sp.G, DS.y);
        path.lineTo (centre (s, pitchReleaseLevel5));
    }
    else if (t == 6)
    {
        // The level handles travel a shortened range; the offsets map them back onto the
        // full level range.
        const auto A = s.bounds[attack], De = s.bounds[delay];
        const float y1 = s.points[decay1Level1].y, sv = s.values[sustain];
        const float ah = (float) A.getHeight(), deh = (float) De.getHeight();
        path.startNewSubPath (start);
        path.lineTo (centre (s, delay));
        powTo (path, centre (s, attack), s.values[attackShape]);
        const auto D1 = centre (s, decay1Level1);
        // With attack and delay handles 20 high, y1 = 1 lifts the point by 20, 0.5 leaves it and 0
        // lowers it by 20.
        powTo (path, { D1.x, D1.y - ah * y1 + (1.0f - y1) * deh }, s.values[decay1Shape]);
        const auto Dc = centre (s, decay);
        powTo (path, { Dc.x, Dc.y - ah * sv + (1.0f - sv) * deh }, s.values[decayShape]);
        const auto cur = path.getCurrentPosition();
        const auto Sc = centre (s, sustain);
        path.lineTo (2.0f * ((float) (int) Sc.x - cur.x) + cur.x, Sc.y);
        powTo (path, centre (s, release), s.values[releaseShape]);
    }
    return path;
}

juce::Path fillPath (const Snapshot& s)
{
    auto path = curvePath (s);
    // A type without a curve must stay empty; the lines below would otherwise give it a shape to
    // fill.
    if (path.isEmpty())
        return path;

    const auto fr = frameOf (s);
    if (s.type == Type::pitch)
    {
        const int top = levelTop (s.style, s.height, s.bounds[sustain].getHeight());
        const float y = (float) (s.height - top) * 0.5f;
        path.lineTo (centreX (s.bounds[pitchReleaseLevel5]), y);
        path.lineTo ((float) s.bounds[pitchLevel1].getWidth() * 0.5f, y);
        path.closeSubPath();
    }
    else
    {
        // The curve began at the left end of the base line, so these two lines already lead back
        // to its start.
        path.lineTo ((float) fr.right, (float) fr.bottom);
        path.lineTo ((float) fr.left, (float) fr.bottom);
    }
    return path;
}

// Returns the band from the top to the base line that belongs to the pressed handle, or an empty
// one if none counts for this type. If several are pressed, the first test that matches wins.
juce::Rectangle<int> highlightRegion (const Snapshot& s)
{
    const auto fr = frameOf (s);
    const int t = (int) s.type;
    auto band = [&] (int x, int w) { return Rect (x, 0, w, fr.bottom); };
    auto pressed = [&] (HandleId id) { return s.pressed[(size_t) id]; };
    const auto& B = s.bounds;

    if (t == 0)
    {
        // The attack handle's x is also the band's width: a handle 20 wide at 90 has its centre at
        // 100, and the band starts at 10.
        if (pressed (attack) || pressed (attackShape))
            return band (fr.left, B[attack].getX());
        if (pressed (decay) || pressed (decayShape))
            return band ((int) centreX (B[attack]), fr.right - B[attack].getX());
    }
    else if (t >= 1 && t <= 4)
    {
        const auto sp = stagePoints (s);
        const float Acx = centreX (B[attack]), Dcx = centreX (B[decay]);
        if (pressed (attack) || pressed (attackShape))
            return band ((int) ((float) B[attack].getWidth() * 0.5f), B[attack].getX());
        if (pressed (hold))
            return band ((int) Acx, B[hold].getX() - B[attack].getX());
        if (pressed (decay) || pressed (decayShape))
        {
            // The fall starts at the hold handle where there is one, otherwise at the attack.
            const float Q = (t == 1 || t == 2) ? centreX (B[hold]) : Acx;
            return band ((int) Q, (int) (Dcx - Q));
        }
        if (pressed (sustain) || pressed (fade))
        {
            const float E2 = t == 4 ? centreX (B[fade]) : (t == 1 ? (float) fr.right : sp.C);
            return band ((int) Dcx, (int) (E2 - Dcx));
        }
        if (pressed (release) || pressed (releaseShape))
            return band ((int) sp.C, (int) ((float) fr.right - sp.C));
    }
    else if (t == 5)
    {
        const auto sp = stagePoints (s);
        const float Lcx = centreX (B[pitchLevel1]), D2cx = centreX (B[pitchDelayLevel2]);
        const float A3cx = centreX (B[pitchAttackLevel3]), DScx = centreX (B[pitchDecaySustain]);
        if (pressed (pitchLevel1))
            return band ((int) ((float) B[pitchLevel1].getWidth() * 0.5f), B[pitchDelayLevel2].getX());
        // An inner pitch point bends the segments on both sides, so its band reaches from the
        // point before to the point after.
        if (pressed (pitchDelayLevel2))
            return band ((int) Lcx, (int) (A3cx - Lcx));
        if (pressed (pitchAttackLevel3))
            return band ((int) D2cx, (int) (DScx - D2cx));
        if (pressed (pitchDecaySustain))
            return band ((int) A3cx, (int) (sp.G - A3cx));
        if (pressed (pitchReleaseLevel5))
            return band ((int) sp.G, (int) (centreX (B[pitchReleaseLevel5]) - sp.G));
    }
    return {};
}

// Later steps draw over earlier ones: background, fill, highlight, curve, then the ticks.
void paint (juce::Graphics& g, const Snapshot& s, const Appearance& look)
{
    g.fillAll (look.background);

    const auto fr = frameOf (s);
    const auto curve = curvePath (s);
    if (! isTransparentBlack (look.fill))
    {
        g.setColour (look.fill);
        g.fillPath (fillPath (s));
    }

    const auto region = highlightRegion (s);
    // The width test also skips bands that come out negative when handles have crossed.
    if (! isTransparentBlack (look.highlight) && region.getWidth() > 0)
    {
        g.saveState();
        // Clipping the whole fill to the band gives the highlight the curve's outline. The state
        // has to be restored before the curve is stroked, or only the part inside the band would
        // appear.
        g.reduceClipRegion (region);
        g.setColour (look.highlight);
        g.fillPath (fillPath (s));
        g.restoreState();
    }

    g.setColour (look.line);
    g.strokePath (curve, juce::PathStrokeType ((float) look.lineWidth), juce::AffineTransform());

    // Level ticks, two pixels high and a hundredth of the width long, inset from both sides.
    const int W = s.width;
    // Centre line of the highest sustain position in either style. Without a header, a height of
    // 170 and a sustain handle 20 high give 10, a base at 160 and a step of 10.
    const float t0 = s.style == Style::withHeader ? (float) (s.height * 276 / 1000) : (float) (s.bounds[sustain].getHeight() / 2);
    const float step = ((float) fr.bottom - t0) / 15.0f;
    const float m = (float) W * 0.03f;
    const int k = W / 100;
    g.setColour (look.scale);
    auto tick = [&] (float y, int length)
    {
        for (const int row : { (int) y, (int) (y + 1.0f) })
        {
            g.drawHorizontalLine (row, m, m + (float) length);
            g.drawHorizontalLine (row, (float) W - m - (float) length, (float) W - m);
        }
    };
    // Fifteen steps need sixteen ticks, the first on the top level and the last on the base line.
    for (int i = 0; i <= 15; ++i)
        tick ((float) i * step + t0, k);
    if (look.minorTicks)
        for (int j = 0; j < 15; ++j)
            tick (t0 + ((float) j + 0.5f) * step, k / 2);
}
} // namespace EnvelopeGeometry
