// PCRE2 with 16-bit code units, as the back end runs it, and deleters that let
// std::unique_ptr own its objects.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace xlt::regex::pcre {

struct CompileContextDeleter {
    void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};

}  // namespace xlt::regex::pcre
