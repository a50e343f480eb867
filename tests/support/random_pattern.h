// Random patterns of the shapes users write, with texts to run them over, for the tests
// that compare two engines: non-capturing alternations followed by more, groups and
// back references, lazy and greedy repeats nested in each other, classes with ranges
// and escapes, anchors, Chinese and other two-byte characters (also pairs whose second
// byte is an ASCII letter), letters with case partners inside and outside the code
// page, and escapes for all of these. What a pair of engines cannot both take or does
// not agree on by design is switched off in the options.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace xlt::test {

struct PatternOptions {
    bool back_references = false;    // \1 ... \9 to groups closed before, now and then repeated
    bool lookaheads = false;         // (?=...) and (?!...)
    bool quantified_groups = false;  // a quantifier after a group, groups repeated in repeats
    // Counts up to 65535 on groups, and many mandatory iterations of a body that can
    // match the empty text at the end of a pattern.
    bool large_counts = false;
    // Keep to where ECMAScript's RegExp is meant to agree with the component: a capture
    // inside a repeat only where every iteration sets it again; subjects without CR or
    // the spaces that only ECMAScript's \s knows (U+3000 and others).
    bool ecmascript = false;
    // Texts of up to 85 characters now and then; else up to 15 (12 under ecmascript,
    // whose engine has no deadline to stop a run that tries every split of the text).
    bool long_texts = true;

    // What the direct GBK matcher takes: one-unit atoms with any quantifier, groups
    // without one, alternation and anchors.
    static PatternOptions direct();
    // Everything the component and ECMAScript both take.
    static PatternOptions full_ecmascript();
};

class RandomPatterns {
public:
    RandomPatterns(unsigned seed, PatternOptions options);

    std::u16string pattern();

    // Texts drawn after a pattern favour the characters that it names. As GBK bytes
    // (line breaks are LF, CR and CR LF unless options.ecmascript) ...
    std::string text();
    // ... or as UTF-16 units, which may also hold characters outside the code page.
    std::u16string subject();

private:
    int pick(int n);
    bool chance(int percent);
    template <typename T>
    const T& one_of(const std::vector<T>& items);

    // Each part reports in `nullable` whether it can match the empty text; `in_repeat`
    // whether it is inside a repeated group.
    std::u16string disjunction(int depth, bool in_repeat, bool& nullable);
    std::u16string alternative(int depth, bool in_repeat, bool& nullable);
    std::u16string term(int depth, bool in_repeat, bool& nullable);
    std::u16string back_reference();
    std::u16string alternation_then_more(int depth, bool in_repeat);
    std::u16string fixed_alternatives_then_repeat(bool in_repeat);
    std::u16string group(int depth, bool in_repeat, bool& nullable);
    std::u16string large_repeat();
    std::u16string large_mandatory_repeat();
    std::u16string captured_repeat_in_a_repeat(int depth);
    std::u16string quantifier(bool& may_skip);
    std::u16string literal();
    std::u16string char_class();
    std::u16string character();
    std::string any_pair();
    std::string text_character();

    std::mt19937 rng_;
    PatternOptions options_;
    int groups_open_ = 0;
    int groups_closed_ = 0;
    bool few_letters_ = false;        // texts mostly of the letters of short repeated bodies
    std::vector<std::string> named_;  // GBK bytes of the characters the pattern names
};

}  // namespace xlt::test
