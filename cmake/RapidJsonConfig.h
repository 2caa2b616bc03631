/* Included first in every translation unit: RapidJSON's assertions throw cereal's exception
   (as cereal's own JSON archive defines them), so malformed input never aborts the process,
   and every unit sees the same definitions. Parsing is iterative, so deeply nested input
   cannot exhaust the stack. Macros only: a unit that includes RapidJSON without cereal does
   not compile rather than abort. */
#ifndef ORRINVALE_RAPIDJSON_CONFIG_H
#define ORRINVALE_RAPIDJSON_CONFIG_H
#define RAPIDJSON_ASSERT_THROWS
#define RAPIDJSON_ASSERT(x)                                                               \
    if (! (x))                                                                            \
    {                                                                                     \
        throw ::cereal::RapidJSONException ("rapidjson internal assertion failure: " #x); \
    }
#define RAPIDJSON_PARSE_DEFAULT_FLAGS kParseFullPrecisionFlag | kParseNanAndInfFlag | kParseIterativeFlag
#endif
