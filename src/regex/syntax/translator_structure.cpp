// The translator's reading of a pattern's structure: alternatives, terms and their
// quantifiers, assertions, groups and how their repeats are written for PCRE2. The atoms
// (literals, escapes, classes) are in translator_atoms.cpp.
#include "regex/syntax/translator.h"

#include "regex/syntax/regexp_spelling.h"

#include <algorithm>
#include <string>
#include <utility>

namespace xlt::regex::syntax::translation {

using namespace spelling;

// copy_limit_ bounds the estimated output size of a repeated group before group() rewrites that
// repeat as copies.
Translator::Translator(std::u16string_view p, bool ignore_case, bool multiline,
                       std::uint64_t copy_limit)
    : p_(p), ignore_case_(ignore_case), multiline_(multiline), copy_limit_(copy_limit) {}

// Parses the whole pattern and packs the result. The error and the constructs are filled either
// way; the pattern, the groups and the simple tree are set only on success.
Translation Translator::run() {
    Translation t;
    SimpleNode root;
    disjunction(root);
    // disjunction() stops at a ')' it cannot close, so any input left over means an unmatched ')'.
    if (error_.empty() && pos_ < p_.size()) {
        fail("unmatched ')'", "多余的右括号 )");
    }
    t.ok = error_.empty();
    // Only a lazy loop that is followed by at least one literal atom, and is still tracked at the
    // end, is rewritten. This step runs after parsing because later atoms extend the tail.
    if (t.ok && tail_ && !tail_->literal_sets.empty()) {
        rewrite_lazy_tail(*tail_);
    }
    t.error = error_;
    t.error_offset = error_offset_;
    t.error_message = error_message_;
    t.constructs = std::move(constructs_);
    if (t.ok) {
        t.pattern = std::move(out_);
        t.groups = groups_;
        // Group maps are returned only when a repeat was written as copies; otherwise each user
        // group is the PCRE2 group of the same number.
        if (renumbered_) {
            t.pcre_groups = pcre_groups_;
            t.slots = std::move(slots_);
        }
        // Folding the subject is asked for only when case-insensitive matching meets a back
        // reference.
        t.fold_subject = ignore_case_ && saw_back_reference_;
        if (simple_) {
            t.simple = std::move(root);
        }
    }
    return t;
}

inline bool Translator::failed() const {
    return !error_.empty();
}

// Only the first failure is kept, so later calls made while nested parsers unwind change nothing.
// An at of kHere stands for the current pos_.
void Translator::fail(const char* why, std::string message, std::size_t at) {
    if (error_.empty()) {
        error_offset_ = at == kHere ? pos_ : at;
        error_ = why;
        error_ += " at offset " + std::to_string(error_offset_);
        error_message_ = std::move(message);
    }
}

// Records a construct unless quiet_ is nonzero, as it is while group() re-parses a body for its
// copies. kHere then tells end_construct to skip the record.
inline std::size_t Translator::begin_construct(Construct::Kind kind, std::size_t start) {
    if (quiet_ != 0) {
        return kHere;
    }
    Construct& c = constructs_.emplace_back();
    c.kind = kind;
    c.start = start;
    c.depth = static_cast<std::uint32_t>(depth_);
    return constructs_.size() - 1;
}

inline void Translator::end_construct(std::size_t index, const Quantifier* q) {
    if (index == kHere || index >= constructs_.size()) {
        return;
    }
    Construct& c = constructs_[index];
    c.end = pos_;
    // The quantifier's offset is counted back from the end: "a{2,3}" starting at 0 ends at 6 with
    // a 5-character quantifier, so quantifier_at is 1.
    c.quantifier_at = pos_ - (q ? q->length : 0);
    if (q && q->length != 0) {
        c.quantified = true;
        c.min = q->min;
        c.max = q->max;
        c.lazy = q->lazy;
    }
}

// Returns zero past the end, so a look-ahead past the pattern reads as no character.
inline char16_t Translator::peek_at(std::size_t at) const {
    return at < p_.size() ? p_[at] : 0;
}

inline bool Translator::is_class_escape(char16_t c) {
    return c == 'd' || c == 'D' || c == 'w' || c == 'W' || c == 's' || c == 'S';
}

// Widens each byte to one UTF-16 unit, which suits the ASCII text built here.
void Translator::append_ascii(const std::string& text) {
    out_.append(text.begin(), text.end());
}

// Reads alternatives separated by '|' under one alternation node. The shape is nullable if any
// alternative is, and it keeps a width only if all alternatives agree: "ab|cd" has width 2, while
// "a|bc" gets kVaries.
Translator::Shape Translator::disjunction(SimpleNode& tree) {
    tree.kind = SimpleNode::Kind::alternation;
    Shape shape = alternative(tree.children.emplace_back());
    while (!failed() && !at_end() && peek() == '|') {
        begin_construct(Construct::Kind::alternative, pos_);
        ++pos_;
        end_construct(constructs_.size() - 1);
        // A '|' ends any lazy tail, so no tail spans two alternatives.
        tail_.reset();
        out_ += u'|';
        const Shape other = alternative(tree.children.emplace_back());
        shape.nullable = shape.nullable || other.nullable;
        if (other.width != shape.width) {
            shape.width = kVaries;
        }
    }
    return shape;
}

// Reads terms up to '|', ')' or the end. Widths add until one of them varies: "ab" has width 2,
// and an empty alternative is nullable with width 0.
inline Translator::Shape Translator::alternative(SimpleNode& sequence) {
    sequence.kind = SimpleNode::Kind::sequence;
    Shape shape{true, 0};
    while (!failed() && !at_end() && peek() != '|' && peek() != ')') {
        const Shape item = term(sequence);
        shape.nullable = shape.nullable && item.nullable;
        shape.width =
            shape.width == kVaries || item.width == kVaries ? kVaries : shape.width + item.width;
    }
    return shape;
}

Translator::Shape Translator::term(SimpleNode& sequence) {
    const std::size_t term_at = pos_;
    const char16_t c = peek();
    if (c == '^' || c == '$' || c == '(' || (c == '\\' && (peek(1) == 'b' || peek(1) == 'B'))) {
        tail_.reset();  // an assertion or a group: not part of a literal tail
    }
    switch (c) {
        case '^':
            ++pos_;
            end_construct(begin_construct(
                multiline_ ? Construct::Kind::line_start : Construct::Kind::text_start, term_at));
            // In multiline mode, ^ matches where no unit other than LF or CR comes before, which
            // is the start or just after either one; $ makes the same check on the following unit.
            // Otherwise the two become \A and \z.
            assertion(multiline_ ? u"(?<![^\\x{a}\\x{d}])" : u"\\A", sequence,
                      multiline_ ? SimpleNode::Kind::line_start : SimpleNode::Kind::text_start);
            return {true, 0};
        case '$':
            ++pos_;
            end_construct(begin_construct(
                multiline_ ? Construct::Kind::line_end : Construct::Kind::text_end, term_at));
            assertion(multiline_ ? u"(?![^\\x{a}\\x{d}])" : u"\\z", sequence,
                      multiline_ ? SimpleNode::Kind::line_end : SimpleNode::Kind::text_end);
            return {true, 0};
        case '\\':
            if (peek(1) == 'b' || peek(1) == 'B') {
                const bool boundary = peek(1) == 'b';
                pos_ += 2;
                end_construct(begin_construct(
                    boundary ? Construct::Kind::word_boundary : Construct::Kind::not_word_boundary,
                    term_at));
                assertion(boundary ? u"\\b" : u"\\B", sequence,  // ASCII word characters
                          boundary ? SimpleNode::Kind::word_boundary
                                   : SimpleNode::Kind::not_word_boundary);
                return {true, 0};
            }
            break;
        case '(':
            return group(sequence);
        case '*':
        case '+':
        case '?':
            fail("nothing to repeat", "数量词前没有可重复的内容");
            return {};
        // A '{' at the start of a term is an error only when it parses as a whole quantifier;
        // "{a}" and "{,3}" are read as literal braces.
        case '{':
            if (quantifier_here().length != 0) {
                fail("nothing to repeat", "数量词前没有可重复的内容");
                return {};
            }
            break;
        default:
            break;
    }
    const std::size_t atom_start = out_.size();
    atom_set_.reset();
    const std::size_t construct = begin_construct(Construct::Kind::literal, term_at);
    atom();
    if (failed()) {
        return {};
    }
    // A back reference matches the empty text when its group did.
    const Shape atom_shape = atom_set_ ? Shape{false, 1} : Shape{true, kVaries};
    // read_quantifier also fails when a second quantifier follows the first.
    Quantifier q;
    if (!read_quantifier(q)) {
        return {};
    }
    // The construct was opened as a literal before the atom was known. Its kind is settled here
    // from the first character and from whether atom_set_ was set.
    if (construct != kHere) {
        Construct& part = constructs_[construct];
        if (c == '.') {
            part.kind = Construct::Kind::any;
        } else if (c == '[') {
            part.kind = Construct::Kind::char_class;
        } else if (!atom_set_) {
            part.kind = Construct::Kind::back_reference;
            part.group = last_back_reference_;
        } else if (c == '\\' && is_class_escape(peek_at(term_at + 1))) {
            part.kind = Construct::Kind::class_escape;
        } else {
            part.unit = last_unit_;
        }
        if (atom_set_) {
            part.set = *atom_set_;
        }
        end_construct(construct, &q);
    }
    if (q.length != 0) {
        append_quantifier(q);
    }
    // Only single-unit atoms enter the simple tree; a back reference makes the whole tree
    // unusable.
    if (atom_set_) {
        SimpleNode& node = sequence.children.emplace_back();
        node.kind = SimpleNode::Kind::atom;
        node.set = *atom_set_;
        if (q.length != 0) {
            node.min = q.min;
            node.max = q.max;
            node.lazy = q.lazy;
        }
    } else {
        simple_ = false;  // a back reference
    }
    // This must come after append_quantifier, because a new tail takes its end offset from out_
    // with the quantifier already written.
    track_lazy_tail(atom_start, q);
    return repeated(atom_shape, q);
}

// Adds an assertion node and its PCRE2 text. A quantifier straight after it fails as nothing to
// repeat.
void Translator::assertion(const char16_t* pcre, SimpleNode& sequence, SimpleNode::Kind kind) {
    sequence.children.emplace_back().kind = kind;
    out_ += pcre;
    if (quantifier_here().length != 0) {
        fail("nothing to repeat", "数量词前没有可重复的内容");
    }
}

// A minimum of 0 makes the shape nullable, and a fixed count multiplies a fixed width: "b{3}" is 3
// wide, "b{2,3}" varies, and a zero width stays zero.
inline Translator::Shape Translator::repeated(Shape shape, const Quantifier& q) {
    if (q.length == 0) {
        return shape;
    }
    shape.nullable = shape.nullable || q.min == 0;
    if (shape.width != 0) {
        shape.width = shape.width != kVaries && q.min == q.max ? shape.width * q.min : kVaries;
    }
    return shape;
}

// Parses a quantifier at pos_ without consuming it; a length of 0 means there is none. "{3}" gives
// 3..3 and "{3,}" gives 3..unbounded, and a '?' right after any form sets lazy and counts in the
// length.
Translator::Quantifier Translator::quantifier_here() {
    Quantifier q;
    if (at_end()) {
        return q;
    }
    const char16_t c = peek();
    std::size_t i = pos_ + 1;
    if (c == '*') {
        q = {0, kUnbounded, false, 1};
    } else if (c == '+') {
        q = {1, kUnbounded, false, 1};
    } else if (c == '?') {
        q = {0, 1, false, 1};
    } else if (c == '{') {
        auto number = [&](std::uint64_t& value) {
            const std::size_t start = i;
            value = 0;
            while (i < p_.size() && is_digit(p_[i])) {
                // Saturates at 2^40 so that long digit strings cannot overflow.
                value = std::min<std::uint64_t>(value * 10 + (p_[i] - '0'), 1ULL << 40);
                ++i;
            }
            return i > start;
        };
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;
        if (!number(lo)) {
            return q;
        }
        bool bounded = true;
        if (i < p_.size() && p_[i] == ',') {
            ++i;
            if (!number(hi)) {
                bounded = false;
            }
        } else {
            hi = lo;
        }
        if (i >= p_.size() || p_[i] != '}') {
            return q;
        }
        ++i;
        // Counts are clamped below kUnbounded so that a written number is never read as unbounded.
        q.min = static_cast<std::uint32_t>(std::min<std::uint64_t>(lo, kUnbounded - 1));
        q.max = bounded ? static_cast<std::uint32_t>(std::min<std::uint64_t>(hi, kUnbounded - 1))
                        : kUnbounded;
        q.length = i - pos_;
        // A reversed pair becomes min 1, max 0, which is the max < min case that read_quantifier
        // checks for.
        if (bounded && hi < lo) {
            q.min = 1;  // marks the {2,1} form; reported by the caller
            q.max = 0;
        }
    } else {
        return q;
    }
    if (i < p_.size() && p_[i] == '?') {
        q.lazy = true;
        ++i;
    }
    q.length = i - pos_;
    return q;
}

// Consumes a quantifier after an atom or a group, checking its order and size first. It returns
// false only after fail().
bool Translator::read_quantifier(Quantifier& q) {
    q = quantifier_here();
    if (q.length == 0) {
        return true;
    }
    if (q.max < q.min) {
        std::string written;  // as the user wrote it, "{2,1}"
        // Copies the text from the '{' through the first '}' so the message can quote it.
        for (std::size_t i = pos_; i < p_.size() && (i == pos_ || p_[i - 1] != '}'); ++i) {
            written += utf8_of(p_[i]);
        }
        fail("numbers out of order in {} quantifier", "量词 " + written + " 的范围颠倒");
        return false;
    }
    if (q.min > kMaxRepeat || (q.max != kUnbounded && q.max > kMaxRepeat)) {
        fail("repeat count too large", "量词的次数太大（最多 65535）");
        return false;
    }
    pos_ += q.length;
    if (quantifier_here().length != 0) {
        fail("nothing to repeat", "数量词前没有可重复的内容");
        return false;
    }
    return true;
}

// Writes the shortest spelling: {0,} as '*', {1,} as '+', {0,1} as '?', {3,3} as "{3}" and {2,} as
// "{2,}", then a '?' if lazy.
void Translator::append_quantifier(const Quantifier& q) {
    if (q.min == 0 && q.max == kUnbounded) {
        out_ += u'*';
    } else if (q.min == 1 && q.max == kUnbounded) {
        out_ += u'+';
    } else if (q.min == 0 && q.max == 1) {
        out_ += u'?';
    } else {
        std::string s = "{" + std::to_string(q.min);
        if (q.max != q.min) {
            s += ",";
            if (q.max != kUnbounded) {
                s += std::to_string(q.max);
            }
        }
        s += "}";
        out_.append(s.begin(), s.end());
    }
    if (q.lazy) {
        out_ += u'?';
    }
}

// A lazy star on a single-unit atom opens a tail. Each unquantified single-unit atom after it adds
// its set and its output text, until a group closes after a literal. Anything else, a back
// reference included, ends the tail.
void Translator::track_lazy_tail(std::size_t atom_start, const Quantifier& q) {
    if (!atom_set_) {
        tail_.reset();
    } else if (q.lazy && q.min == 0 && q.max == kUnbounded) {
        // Moves atom_set_ into the tail, which is safe because term() has already copied it into
        // the construct and the simple node.
        tail_ = LazyTail{atom_start, out_.size(), std::move(*atom_set_), {}, {}, false};
    } else if (tail_ && q.length == 0 && !tail_->closed_after_literal) {
        tail_->literal_sets.push_back(std::move(*atom_set_));
        tail_->literal_text.append(out_, atom_start);
    } else {
        tail_.reset();
    }
}

// Replaces the lazy loop's output with possessive loops. rest is the loop's units that cannot
// begin the first literal, and stop is those that can. For ".*?ab", rest is every unit but LF and
// 'a', stop is {'a'}, and the loop becomes rest*+ followed by repeated "an 'a' that does not start
// ab, then rest*+".
void Translator::rewrite_lazy_tail(const LazyTail& tail) {
    const RangeList& first = tail.literal_sets.front();
    const RangeList rest = intersect(tail.set, complement(first));
    const RangeList stop = intersect(tail.set, first);
    std::u16string loop;
    append_set(loop, rest);
    loop += u"*+";
    // With no overlap, the loop is rest*+ alone, since it can never run into the literal's first
    // unit.
    if (!stop.empty()) {
        loop += u"(?:(?!" + tail.literal_text + u")";
        append_set(loop, stop);
        append_set(loop, rest);
        loop += u"*+)*+";
    }
    out_.replace(tail.out_start, tail.out_end - tail.out_start, loop);
}

// Parses from "(" through ")" and writes the group's PCRE2 form. A capture bumps both counters and
// maps user group groups_ to the new PCRE2 number in slots_. The body's shape becomes the group's,
// except that a look-ahead is nullable with width 0.
bool Translator::group_body(SimpleNode& node, GroupKind& kind, Shape& shape) {
    if (++depth_ > kMaxDepth) {
        fail("parentheses nested too deeply", "括号嵌套太深");
        return false;
    }
    const std::size_t open_at = pos_;
    ++pos_;  // "("
    kind = GroupKind::capture;
    if (peek() == '?') {
        const char16_t k = peek(1);
        if (k == ':') {
            kind = GroupKind::plain;
            out_ += u"(?:";
        } else if (k == '=' || k == '!') {
            kind = GroupKind::lookahead;
            out_ += k == '=' ? u"(?=" : u"(?!";
        } else {
            // Any other "(?" form fails, including "(?<".
            fail("invalid group", group_message(k, peek(2)), open_at);
            return false;
        }
        pos_ += 2;
    } else {
        ++groups_;
        ++pcre_groups_;
        if (slots_.size() <= groups_) {
            slots_.resize(groups_ + 1);
        }
        slots_[groups_].push_back(pcre_groups_);
        out_ += u'(';
    }
    node.kind = SimpleNode::Kind::group;
    node.group = kind == GroupKind::capture ? groups_ : 0;
    shape = disjunction(node.children.emplace_back());
    if (failed()) {
        return false;
    }
    if (at_end() || peek() != ')') {
        fail("missing ')'", "缺少右括号 )", open_at);
        return false;
    }
    ++pos_;
    out_ += u')';
    --depth_;
    if (kind == GroupKind::lookahead) {
        shape = {true, 0};
    }
    return true;
}

// Wraps the output from start in "(?:" and ")" so that a following quantifier applies to all of
// it.
void Translator::skip_whole(std::size_t start) {
    out_.insert(start, u"(?:");
    out_ += u')';
}

// Writes count iterations of the body. A DEFINE block holds the body as one hidden group and a
// second group that calls it 256 times; the calls are then made in blocks and singly, and a final
// plain copy runs last. For a count of 1000, the 999 calls are 3 blocks (768) plus 231 single
// calls, followed by the copy.
template <typename Copy>
void Translator::call_iterations(std::uint32_t count, const Copy& copy) {
    constexpr std::uint32_t kCallBlock = 256;
    out_ += u"(?(DEFINE)(";
    const std::string body = std::to_string(++pcre_groups_);
    copy();
    out_ += u")(";
    const std::string block = std::to_string(++pcre_groups_);
    append_ascii("(?" + body + "){" + std::to_string(kCallBlock) + "}))");
    const std::uint32_t calls = count - 1;
    if (calls / kCallBlock != 0) {
        append_ascii("(?" + block + "){" + std::to_string(calls / kCallBlock) + "}");
    }
    if (calls % kCallBlock != 0) {
        append_ascii("(?" + body + "){" + std::to_string(calls % kCallBlock) + "}");
    }
    copy();
}

// Parses a group and its quantifier, then chooses how to write the repeat. It either appends a
// PCRE2 quantifier or rewrites the output from start with copies of the body, re-parsed from the
// source and counted by callouts.
Translator::Shape Translator::group(SimpleNode& sequence) {
    const std::size_t open_at = pos_;
    const std::size_t start = out_.size();
    const std::uint32_t groups_before = groups_;
    const std::uint32_t pcre_groups_before = pcre_groups_;
    GroupKind kind = GroupKind::capture;
    Shape body;
    // The construct is opened as a capture, and its kind is corrected once group_body has read the
    // group.
    const std::size_t construct = begin_construct(Construct::Kind::capture, open_at);
    if (!group_body(sequence.children.emplace_back(), kind, body)) {
        return {};
    }
    Quantifier q;
    if (!read_quantifier(q)) {
        return {};
    }
    if (construct != kHere) {
        Construct& part = constructs_[construct];
        if (kind == GroupKind::capture) {
            part.group = groups_before + 1;
        } else {
            part.kind = kind == GroupKind::plain      ? Construct::Kind::group
                        : peek_at(open_at + 2) == '!' ? Construct::Kind::negative_lookahead
                                                      : Construct::Kind::lookahead;
        }
        end_construct(construct, &q);
    }
    // A look-ahead or a quantified group stops the simple tree from being used and ends any lazy
    // tail; a plain group after tail literals stops further literals from joining the tail.
    if (kind == GroupKind::lookahead || q.length != 0) {
        simple_ = false;
        tail_.reset();
    } else if (tail_ && !tail_->literal_sets.empty()) {
        tail_->closed_after_literal = true;
    }
    const Shape shape = repeated(body, q);
    if (q.length == 0) {
        return shape;
    }
    if (kind == GroupKind::lookahead) {
        // A repeated look-ahead matches no text: an iteration that may be skipped is
        // rejected for matching the empty text, one that may not runs once.
        if (q.min == 0) {
            out_.insert(start, u"(?:");
            out_ += u"){0}";
        }
        return shape;
    }
    // PCRE2 writes a counted repeat of a group out as that many copies, which for
    // large counts does not fit in a compiled pattern.
    const std::uint64_t copies = q.max == kUnbounded ? q.min + 1ULL : q.max;
    const bool large = copies * (out_.size() - start + 4) > copy_limit_;
    if (large && body.width == 0) {
        // A body that matches no text: an iteration after the first one changes
        // nothing, and one that may be skipped is rejected for matching empty.
        if (q.min == 0) {
            skip_whole(start);
            out_ += u"{0}";
        }
        return shape;
    }
    // counted means large with a fixed nonzero width, since zero-width bodies returned above.
    const bool counted = large && body.width != kVaries;
    // Other bodies count in the run (see "c" below), when every iteration moves.
    const bool tallied = large && !counted && (!body.nullable || q.min == 0);
    // The mandatory iterations of a body that can match the empty text may each match
    // it, so they cannot be counted by where they end: too many to copy, they become
    // calls of the body (see below).
    const std::uint64_t one_copy = out_.size() - start + 4;
    // called means a nullable body needing more than one mandatory copy, where those copies alone
    // exceed the limit.
    const bool called =
        !counted && !tallied && body.nullable && q.min > 1 && q.min * one_copy > copy_limit_;
    // The plain PCRE2 quantifier is kept when nothing is large and either the body cannot match
    // empty or the count is fixed; a nullable body with a range goes on below.
    if (!counted && !tallied && !called && (!body.nullable || q.min == q.max)) {
        if (q.max == 0) {
            skip_whole(start);
        }
        append_quantifier(q);
        return shape;
    }
    // Written again from the source, with hidden groups that number in order with
    // the user's (a user's group then has a group in each copy, and its value is that
    // of the last one set).
    const std::size_t end_at = pos_;
    // The size check is made on the output so far, before out_ is cut back.
    if (out_.size() > kMaxOutput) {
        fail("regular expression is too large", "表达式展开后太大", open_at);
        return {};
    }
    // Drops the group's first output and the PCRE2 numbers it took, because each copy re-parses
    // the group and numbers them again from pcre_groups_before.
    out_.resize(start);
    for (auto& slots : slots_) {
        while (!slots.empty() && slots.back() > pcre_groups_before) {
            slots.pop_back();
        }
    }
    pcre_groups_ = pcre_groups_before;
    renumbered_ = true;
    SimpleNode unused;
    // Each copy re-reads the group from its '(' with groups_ reset, so user groups keep their
    // numbers while each copy adds new PCRE2 groups for them. quiet_ keeps constructs from being
    // recorded again, and the tree goes to `unused`.
    auto copy = [&] {
        pos_ = open_at;
        groups_ = groups_before;
        GroupKind k = GroupKind::capture;
        Shape s;
        ++quiet_;
        group_body(unused, k, s);
        --quiet_;
    };
    // Writes a PCRE2 string callout (?C"...") carrying text for the run to read.
    auto callout = [&](const std::string& text) {
        const std::string c = "(?C\"" + text + "\")";
        out_.append(c.begin(), c.end());
    };
    if (counted) {
        // A body of a fixed width counts its iterations by how far they went from
        // where the loop started (a hidden group): an unbounded loop whose iterations
        // fail past the most and which fails short of the least tries the same
        // iterations in the same order as the counted one.
        out_ += u"(?:()(?:";
        const std::string marker = std::to_string(++pcre_groups_);
        const std::string per = marker + "," + std::to_string(body.width) + ",";
        copy();
        if (q.max != kUnbounded) {
            // For a 3-wide body, a maximum of 100 and marker group 7, the text is "u7,3,100"; the
            // "l" callout carries the minimum in the same way.
            callout("u" + per + std::to_string(q.max));
        }
        out_ += q.lazy ? u")*?" : u")*";
        if (q.min != 0) {
            callout("l" + per + std::to_string(q.min));
        }
        out_ += u')';
        pos_ = end_at;
        tail_.reset();
        return shape;
    }
    // Iterations of varying width that must move: each one marks where it starts
    // (a second hidden group), and the run keeps how many iterations ended where,
    // which the next one reads (see regex/pcre/compiled_pattern.cpp).
    auto tally = [&](std::uint32_t min, std::uint32_t max) {
        out_ += u"(?:()(?:()";
        const std::string loop = std::to_string(++pcre_groups_);
        const std::string iteration = std::to_string(++pcre_groups_);
        copy();
        callout("c" + loop + "," + iteration + "," +
                std::to_string(max == kUnbounded ? 0xFFFFFFFFULL : max));
        out_ += q.lazy ? u")*?" : u")*";
        if (min != 0) {
            callout("d" + loop + ",0," + std::to_string(min));
        }
        out_ += u')';
    };
    if (tallied) {
        tally(q.min, q.max);
    } else {
        // A body that can match the empty text: an iteration beyond the least number
        // that matches it is rejected and the body backtracks for a longer one. The
        // mandatory iterations run as they are; the others each open a hidden group
        // that marks where they start, and a callout at their end fails them when
        // they have not moved.
        if (called) {
            call_iterations(q.min, copy);
        } else if (q.min != 0) {
            // The mandatory iterations are one copy with a fixed count.
            copy();
            append_quantifier({q.min, q.min, false, 1});
        }
        // rest is the number of optional iterations: {2,5} leaves 3, and {2,} stays unbounded.
        const std::uint32_t rest = q.max == kUnbounded ? kUnbounded : q.max - q.min;
        if (rest == 0) {
            // Mandatory iterations only.
        } else if (large) {
            tally(0, rest);
        } else {
            // In the small case, "(a?){2,5}" becomes the copy with {2}, then a group holding an
            // empty hidden group, a copy and a callout naming that hidden group, repeated {0,3}
            // with the user's laziness.
            out_ += u"(?:()";
            const std::string marker = std::to_string(++pcre_groups_);
            copy();
            callout(marker);
            out_ += u')';
            append_quantifier({0, rest, q.lazy, q.length});
        }
    }
    // copy() leaves pos_ just after the group's ')', so pos_ is moved back to where
    // read_quantifier left it, past the quantifier.
    pos_ = end_at;
    tail_.reset();
    return shape;
}

}  // namespace xlt::regex::syntax::translation
