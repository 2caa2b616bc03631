#!/usr/bin/env python3
"""Generates the engine module's parameter-type catalogue and parameter-info tables.

Reads types.txt and tables.txt beside this script and writes enginemodule/ParameterCatalogue.cpp.
Run it again after editing either list:  python3 tools/enginemodule_catalogue/generate.py
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# A different output path (first argument) lets a check compare without touching the tree.
OUTPUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "enginemodule", "ParameterCatalogue.cpp")

# Classes whose one quoted text is always a format (side letters, zero-step name, waveform name).
FORMAT_ONLY = {"kzParameterTypePan", "kzParameterTypeOff123", "kzParameterTypeFennicWave"}
INT_CLASSES = {"kzParameterTypeInt", "kzParameterTypeOnOff", "kzParameterTypeOff123", "kzParameterTypeNote"}
EXP_CLASSES = {"kzParameterTypeExp", "ModMatrixRow::kzParameterTypeExpInf", "kzParameterTypeFbkDel",
               "kzParameterTypeFilterHP_withOff", "kzParameterTypeFilterLP_withOff", "kzParameterTypeGlide",
               "kzParameterTypeHPCutoff", "kzParameterTypeRate", "kzParameterTypeRelease", "kzParameterTypeWarpedExp",
               "kzParameterTypeWidthAllpass", "kzParameterInterpolated<kzParameterTypeExp>"}
# Formats that a constructor sets whatever a row writes.
FIXED_FORMAT = {"kzParameterTypeLfoRate": "%.2f", "kzParameterTypeStyleMix": "%.2f", "kzParameterTypeFennicLFOFade": "%.2f"}
SPECIAL = "SpecialParameterDisplay<kzParameterTypeSquared, float, float, const char*>"
CUSTOM = "kzParameterInterpolated<kzParameterTypeCustomMeasurements>"
BUILT_TEXTS = {"@curveShapes": "ModMatrixRow::curveShapeOptions()",
               "@sources": "ModMatrixRow::sourceOptions()",
               "@polarities": "ModMatrixRow::polarityOptions()"}
SET_TITLES = {"effect": "common effect set", "part": "common part set"}
# Shared sets that serve the tables written as lists, tried in this order.
LIST_TABLE_SETS = {1: ["engine", "part"], 69: ["mixer", "routing", "lfo", "part"], 103: ["lfo", "part"]}
# Tables that are sections of one module and so share its type objects.
MODULE_GROUPS = [range(96, 103)]


class Failure(Exception):
    pass


def split_top(text, separator):
    """Splits at separator outside quotes and brackets."""
    parts, current, quoted, depth = [], "", False, 0
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch == "[":
            depth += 1
        elif not quoted and ch == "]":
            depth -= 1
        if not quoted and depth == 0 and text.startswith(separator, i):
            parts.append(current.strip())
            current = ""
            i += len(separator)
            continue
        current += ch
        i += 1
    if current.strip():
        parts.append(current.strip())
    return parts


def number(text):
    return float(text)


#==============================================================================
class TypeRow:
    """A class with its values, as written in a catalogue row or a table record."""

    def __init__(self, cls):
        self.cls = cls
        self.minimum = self.maximum = None
        self.quotes = []
        self.large_step = None
        self.exponent = None
        self.points = None
        self.special = None
        self.options = None        # literal options text, None for no text
        self.built = None          # options built at load
        self.abbreviated = None    # (count, first, last) as tables write long lists
        self.cabinet = False
        self.set_name = None
        self.no_record = False

    @property
    def unit(self):
        if len(self.quotes) == 2:
            return self.quotes[0]
        if len(self.quotes) == 1 and not self.lone_quote_is_format():
            return self.quotes[0]
        return None

    @property
    def format(self):
        if self.cls in FIXED_FORMAT:
            return FIXED_FORMAT[self.cls]
        if len(self.quotes) == 2:
            return self.quotes[1]
        if len(self.quotes) == 1 and self.lone_quote_is_format():
            return self.quotes[0]
        return None

    def lone_quote_is_format(self):
        text = self.quotes[0]
        return self.cls in FORMAT_ONLY or ("%" in text and text != "%")

    def signature(self):
        return (self.cls, self.minimum, self.maximum, self.unit, self.format, self.large_step, self.options,
                self.built, self.cabinet)


def parse_values(row_, rest):
    """Parses '<min>..<max> "q" "q", large step N, exponent X, ...' into row_."""
    rest = rest.strip()
    m = re.match(r"(-?[\d.]+)\.\.(-?[\d.]+)", rest)
    if m:
        row_.minimum, row_.maximum = number(m.group(1)), number(m.group(2))
        rest = rest[m.end():]
    while rest:
        rest = rest.strip()
        if not rest:
            break
        if rest.startswith('"'):
            end = rest.index('"', 1)
            row_.quotes.append(rest[1:end])
            rest = rest[end + 1:]
        elif rest.startswith(","):
            rest = rest[1:].strip()
            for pattern, action in ((r"large step (-?\d+)", "large"), (r"exponent ([\d.]+)", "exponent"),
                                    (r"points ([A-F])", "points"), (r'special ([\d.]+) "([^"]*)"', "special"),
                                    (r"(common effect set|common part set)", "set")):
                m = re.match(pattern, rest)
                if m:
                    if action == "large":
                        row_.large_step = int(m.group(1))
                    elif action == "exponent":
                        row_.exponent = number(m.group(1))
                    elif action == "points":
                        row_.points = m.group(1)
                    elif action == "special":
                        row_.special = (number(m.group(1)), m.group(2))
                    else:
                        row_.set_name = "effect" if m.group(1) == "common effect set" else "part"
                    rest = rest[m.end():]
                    break
            else:
                raise Failure("cannot read '%s'" % rest)
        else:
            raise Failure("cannot read '%s'" % rest)


def parse_string_values(row_, rest):
    rest = rest.strip()
    set_match = re.search(r", (common effect set|common part set)$", rest)
    if set_match:
        row_.set_name = "effect" if set_match.group(1) == "common effect set" else "part"
        rest = rest[:set_match.start()]
    if rest == "null":
        row_.options = None
    elif rest in BUILT_TEXTS:
        row_.built = rest
    elif rest in ("@cabinet", "cabinet list"):
        row_.cabinet = True
    elif re.match(r'\d+ options, "', rest):
        m = re.match(r'(\d+) options, "(.*)" \.\. "(.*)"( and an empty last option)?$', rest)
        row_.abbreviated = (int(m.group(1)), m.group(2), "" if m.group(4) else m.group(3))
    elif rest.startswith('"') and rest.endswith('"'):
        row_.options = rest[1:-1]
    else:
        raise Failure("cannot read options '%s'" % rest)


#==============================================================================
class CatalogueObject:
    def __init__(self, row_, set_name, cpp_name):
        self.row_ = row_
        self.set_name = set_name
        self.cpp_name = cpp_name
        self.referenced = False


def read_types(path):
    objects, points, texts = [], {}, {}
    current_set = None
    for line_number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        try:
            if line.startswith("set "):
                current_set = line[4:].strip()
                continue
            if line == "module":
                current_set = None
                continue
            if line.startswith("points "):
                fields = line.split()
                points[fields[1]] = [tuple(number(v) for v in p.split(":")) for p in fields[2:]]
                continue
            if line.startswith("text "):
                name, text = line[5:].split(" ", 1)
                texts[name] = text
                continue

            if line.startswith(SPECIAL):
                cls, rest = SPECIAL, line[len(SPECIAL):]
            else:
                m = re.match(r"(\S+)(.*)$", line)
                cls, rest = m.group(1), m.group(2)

            count, cpp_name = 1, None
            m = re.search(r" @([A-Za-z0-9:]+)$", rest)
            if m and "::" in m.group(1):
                cpp_name = m.group(1)
                rest = rest[:m.start()]
            no_record = rest.endswith(" norecord")
            if no_record:
                rest = rest[:-len(" norecord")]
            m = re.search(r" x(\d+)$", rest)
            if m:
                count = int(m.group(1))
                rest = rest[:m.start()]

            for _ in range(count):
                row_ = TypeRow(cls)
                if cls == "kzParameterTypeString":
                    parse_string_values(row_, rest)
                else:
                    parse_values(row_, rest)
                row_.no_record = no_record
                objects.append(CatalogueObject(row_, current_set, cpp_name))
        except (Failure, ValueError) as error:
            raise Failure("types.txt:%d: %s" % (line_number, error))
    return objects, points, texts


#==============================================================================
class Record:
    def __init__(self, key):
        self.key = key
        self.display = None
        self.kind = "0"
        self.default = 0.0
        self.type = None
        self.description = None
        self.style = 0


def expand_family(first, last):
    """Keys or names of a numbered family, from its first and last member."""
    a, b = re.split(r"(\d+)", first), re.split(r"(\d+)", last)
    if len(a) != len(b):
        raise Failure("family %s .. %s" % (first, last))
    differing = [i for i in range(len(a)) if a[i] != b[i]]
    if len(differing) != 1 or differing[0] % 2 == 0:
        raise Failure("family %s .. %s" % (first, last))
    i = differing[0]
    return ["".join(a[:i]) + str(n) + "".join(a[i + 1:]) for n in range(int(a[i]), int(b[i]) + 1)]


def apply_items(record, items, short_names, default_type):
    """Applies the ';'-separated items of a record (type, default, kind, style, description)."""
    typed = False
    for item in items:
        item = item.strip()
        if not item:
            continue
        if item == "no type":
            record.type = None
            typed = True
        elif item.startswith("default "):
            record.default = number(re.match(r"default (-?[\d.]+)", item).group(1))
        elif item.startswith("kind "):
            value = item[5:].strip()
            record.kind = "fourCharCode (\"%s\")" % value.strip("'") if value.startswith("'") else str(int(value))
        elif item.startswith("style "):
            record.style = int(item[6:])
        elif item == "description empty":
            record.description = ""
        elif item.startswith("description "):
            record.description = item[len("description "):].strip()[1:-1]
        else:
            record.type = parse_type(item, short_names)
            typed = True
    if not typed:
        record.type = default_type


def parse_type(text, short_names):
    m = re.match(r"(\S+) ?(.*)$", text)
    short, rest = m.group(1), m.group(2)
    if short not in short_names:
        raise Failure("unknown type class '%s'" % short)
    row_ = TypeRow(short_names[short])
    if row_.cls == "kzParameterTypeString":
        parse_string_values(row_, rest)
    else:
        parse_values(row_, rest)
    return row_


def read_tables(path, short_names):
    tables = {}
    current = None
    for line_number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        try:
            m = re.match(r"Table (\d+), [^(]*\((\d+) records\):$", line)
            if m:
                current = (int(m.group(1)), int(m.group(2)), {})
                tables[current[0]] = current
                continue
            if line.startswith("- "):
                read_list_record(line[2:], current[2], short_names)
                continue
            m = re.match(r"Table (\d+), (\d+) records?; type (.*?) and default (-?[\d.]+)( \(step -?\d+\))? unless noted in brackets: (.*)\.$", line)
            if not m:
                raise Failure("unrecognised line")
            number_, count = int(m.group(1)), int(m.group(2))
            default_type = None if m.group(3) == "no type" else parse_type(m.group(3), short_names)
            default_value = number(m.group(4))
            records = {}
            for text in split_top(m.group(6), "; "):
                for record in read_heading_record(text, short_names, default_type, default_value):
                    records[len(records)] = record
            tables[number_] = (number_, count, records)
        except (Failure, ValueError, AttributeError) as error:
            raise Failure("tables.txt:%d: %s" % (line_number, error))

    result = {}
    for number_, (n, count, records) in tables.items():
        ordered = [records[i] for i in sorted(records)]
        if sorted(records) != list(range(len(records))) or len(ordered) != count:
            raise Failure("table %d has %d records, expected %d" % (n, len(ordered), count))
        result[n] = ordered
    return result


def read_list_record(text, records, short_names):
    m = re.match(r"(\d+)(?:\.\.(\d+))?(?: \(every (\d+)\))? `([^`]+)`(?: \.\. `([^`]+)`)?(?: \(\"(.*?)\"(?: \.\. \"(.*?)\")?\))?: (.*)$", text)
    if not m:
        raise Failure("cannot read record '%s'" % text)
    first, last, every = int(m.group(1)), m.group(2), int(m.group(3) or 1)
    keys = expand_family(m.group(4), m.group(5)) if m.group(5) else [m.group(4)]
    names = expand_family(m.group(6), m.group(7)) if m.group(7) else [m.group(6)] * len(keys)
    indexes = list(range(first, int(last) + 1, every)) if last else [first]
    if len(indexes) != len(keys):
        raise Failure("family size of '%s'" % text)
    for index, key, name in zip(indexes, keys, names):
        record = Record(key)
        record.display = name
        apply_items(record, split_top(m.group(8), "; "), short_names, None)
        if record.type is not None and record.display is None:
            record.display = key
        records[index] = record


def read_heading_record(text, short_names, default_type, default_value):
    m = re.match(r"`([^`]+)`(?: \.\. `([^`]+)`)?(?: \(\"(.*?)\"(?: \.\. \"(.*?)\")?\))?(?: \[(.*)\])?$", text.strip())
    if not m:
        raise Failure("cannot read record '%s'" % text)
    keys = expand_family(m.group(1), m.group(2)) if m.group(2) else [m.group(1)]
    names = expand_family(m.group(3), m.group(4)) if m.group(4) else [m.group(3)] * len(keys)
    result = []
    for key, name in zip(keys, names):
        record = Record(key)
        record.default = default_value
        apply_items(record, split_top(m.group(5) or "", "; "), short_names, default_type)
        record.display = (name if name is not None else key) if record.type is not None else None
        result.append(record)
    return result


#==============================================================================
def matches(obj, row_, texts):
    o = obj.row_
    if row_.cls != o.cls or o.no_record:
        return False
    if row_.cls == "kzParameterTypeString":
        if row_.abbreviated:
            options = o.options if o.options is not None else (texts["cabinet"] if o.cabinet else None)
            if options is None:
                return False
            pieces = options.split("|")
            return (len(pieces), pieces[0], pieces[-1]) == row_.abbreviated
        return (row_.options, row_.cabinet) == (o.options, o.cabinet) and o.built is None
    return (row_.minimum, row_.maximum, row_.unit, row_.format, row_.large_step) == \
           (o.minimum, o.maximum, o.unit, o.format, o.large_step)


def resolve(objects, tables, texts):
    module_of = {}
    for group in MODULE_GROUPS:
        for n in group:
            module_of[n] = group[0]

    pool = [o for o in objects if o.set_name is None]
    claimed = {}      # (module, object) chosen per signature
    resolution = {}   # (table, index) -> object
    for n in sorted(tables):
        module = module_of.get(n, n)
        for index, record in enumerate(tables[n]):
            row_ = record.type
            if row_ is None:
                continue
            if row_.set_name is not None:
                candidates = [o for o in objects if o.set_name == row_.set_name and matches(o, row_, texts)]
            elif n in LIST_TABLE_SETS:
                candidates = []
                for set_name in LIST_TABLE_SETS[n]:
                    candidates = [o for o in objects if o.set_name == set_name and matches(o, row_, texts)]
                    if candidates:
                        break
            else:
                candidates = []
            if len(candidates) > 1:
                raise Failure("table %d record %s matches %d shared objects" % (n, record.key, len(candidates)))
            if candidates:
                chosen = candidates[0]
            else:
                key = (module, id(row_.cls), repr(row_.signature()) if not row_.abbreviated else repr(row_.abbreviated))
                if key not in claimed:
                    free = [o for o in pool if not o.referenced and matches(o, row_, texts)]
                    if not free:
                        raise Failure("table %d record %s: no free object for %s %s" % (n, record.key, row_.cls, row_.signature()))
                    claimed[key] = free[0]
                    free[0].referenced = True
                chosen = claimed[key]
            chosen.referenced = True
            resolution[(n, index)] = chosen
    return resolution


#==============================================================================
def c_string(text):
    if text is None:
        return "nullptr"
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_float(value):
    text = repr(float(value))
    return (text if ("e" in text or "." in text) else text + ".0") + "f"


def construct(obj, points_name, texts):
    s = obj.row_
    cls = s.cls
    if cls == "kzParameterTypeString":
        if s.built:
            return "%s (%s, -1)" % (cls, BUILT_TEXTS[s.built])
        if s.cabinet:
            return "%s (%s, -1)" % (cls, c_string(texts["cabinet"]))
        return "%s (%s, -1)" % (cls, c_string(s.options))
    if cls == "kzParameterTypeOnOff":
        return cls + " ()"
    if cls in ("kzParameterTypeFennicLFOFade", "kzParameterTypeMacroKnobDisplay"):
        return cls + " ()"
    if cls == "kzParameterTypeStyleMix":
        return cls + ' ("F", "S")'
    if cls == "kzParameterTypeSec":
        return "%s (%s, %s)" % (cls, c_float(s.minimum), c_float(s.maximum))
    if cls == "kzParameterTypeLfoRate":
        return "%s (%s, %s, %s)" % (cls, c_float(s.minimum), c_float(s.maximum), c_string(s.unit))
    if cls == CUSTOM:
        return "%s (std::vector<kzParameterTypeCustomMeasurements::Point> (%s), %s)" % (cls, points_name(s.points), c_string(s.unit))
    if cls in INT_CLASSES:
        return "%s (%d, %d, %s, %s, %d)" % (cls, int(s.minimum), int(s.maximum), c_string(s.unit), c_string(s.format), s.large_step)
    args = "%s, %s, %s, %s" % (c_float(s.minimum), c_float(s.maximum), c_string(s.unit), c_string(s.format))
    if cls in ("kzParameterTypePower", "kzParameterInterpolated<kzParameterTypePower>"):
        return "%s (%s, %s)" % (cls, args, c_float(s.exponent))
    if cls == SPECIAL:
        return "%s (%s, %s, %s)" % (cls, args, c_float(s.special[0]), c_string(s.special[1]))
    return "%s (%s)" % (cls, args)


def generate():
    objects, points, texts = read_types(os.path.join(HERE, "types.txt"))
    short_names = {}
    for o in objects:
        cls = o.row_.cls
        for prefix in ("kzParameterType", "kzParameter", ""):
            if cls.startswith(prefix):
                short_names.setdefault(cls[len(prefix):], cls)
                break
    tables = read_tables(os.path.join(HERE, "tables.txt"), short_names)
    resolution = resolve(objects, tables, texts)
    # The diode clipper's own table (defined with the clipper) points to these.
    for o in objects:
        if o.cpp_name in ("EffectTypes::percent", "EffectTypes::onOff", "DiodeClipTypes::inputHighPass",
                          "DiodeClipTypes::outputHighPass", "DiodeClipTypes::outputLowPass", "DiodeClipTypes::level"):
            o.referenced = True

    out = []
    w = out.append
    w("// Generated by tools/enginemodule_catalogue/generate.py from types.txt and tables.txt: edit those")
    w("// and run the script again rather than editing this file.")
    w("// clang-format off")
    w("")
    w('#include "enginemodule/ParameterCatalogue.h"')
    w("")
    w('#include "enginemodule/DiodeClip.h"')
    w('#include "enginemodule/DisplayParameterTypes.h"')
    w('#include "enginemodule/EffectParameterTypes.h"')
    w("")
    w("#include <vector>")
    w("")
    w("namespace Zel::Y7M")
    w("{")
    w("namespace")
    w("{")
    w("using Points = std::vector<kzParameterTypeCustomMeasurements::Point>;")
    w("")
    for letter in sorted(points):
        w("const Points points%s {%s};" % (letter, ", ".join("{ %s, %s }" % (c_float(p), c_float(v)) for p, v in points[letter])))
    w("")

    names = {}
    for i, o in enumerate(objects):
        if o.cpp_name:
            names[id(o)] = o.cpp_name
            continue
        name = "type%03d" % i
        names[id(o)] = name
        text = construct(o, lambda letter: "points" + letter, texts)
        cls, args = text.split(" (", 1) if not text.startswith(SPECIAL) else (SPECIAL, text[len(SPECIAL) + 2:])
        w("const %s %s;" % (cls, name) if args == ")" else "const %s %s (%s;" % (cls, name, args))
    w("")

    w("const CatalogueEntry catalogue[%d] = {" % len(objects))
    for o in objects:
        w("    { &%s, %s, %s }," % (names[id(o)], c_string(o.row_.cls), c_string(o.set_name)))
    w("};")
    w("")

    empty_float = [o for o in objects if o.row_.cls == "kzParameterTypeFloat" and o.row_.minimum == 0 and o.row_.maximum == 0
                   and o.set_name is None]
    if len(empty_float) != 1:
        raise Failure("expected one empty float, found %d" % len(empty_float))

    for n in sorted(tables):
        records = tables[n]
        w("const ParameterInfo table%d[%d] = {" % (n, len(records)))
        for index, r in enumerate(records):
            obj = resolution.get((n, index))
            w("    { %d, %s, %s, %s, %s, %s, %s, %d, nullptr }," % (
                index, c_string(r.key), r.kind, c_float(r.default), c_string(r.display),
                ("&" + names[id(obj)]) if obj else "nullptr", c_string(r.description), r.style))
        w("};")
        w("")

    all_tables = sorted(list(tables) + [2])
    w("const ParameterTable tableList[%d] = {" % len(all_tables))
    for n in all_tables:
        if n == 2:
            w("    { 2, diodeClipParameters, 8 },")
        else:
            w("    { %d, table%d, %d }," % (n, n, len(tables[n])))
    w("};")
    w("")
    w('const ParameterInfo loneRecord { 0, "", 0, 0.0f, "", &%s, "", 3, "" };' % names[id(empty_float[0])])
    w("} // namespace")
    w("")
    w("const CatalogueEntry* getParameterCatalogue (int32_t* count) noexcept")
    w("{")
    w("    if (count != nullptr)")
    w("        *count = (int32_t) (sizeof (catalogue) / sizeof (catalogue[0]));")
    w("    return catalogue;")
    w("}")
    w("")
    w("const ParameterTable* getParameterTables (int32_t* count) noexcept")
    w("{")
    w("    if (count != nullptr)")
    w("        *count = (int32_t) (sizeof (tableList) / sizeof (tableList[0]));")
    w("    return tableList;")
    w("}")
    w("")
    w("const ParameterInfo& getLoneParameterRecord() noexcept")
    w("{")
    w("    return loneRecord;")
    w("}")
    w("} // namespace Zel::Y7M")

    unreferenced = sum(1 for o in objects if not o.referenced)
    records = sum(len(t) for t in tables.values()) + 8
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    print("%d type objects (%d pointed to by no record), %d tables, %d records" %
          (len(objects), unreferenced, len(all_tables), records))


if __name__ == "__main__":
    try:
        generate()
    except Failure as error:
        sys.exit("generate.py: %s" % error)
