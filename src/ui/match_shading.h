// Matches shaded in a multi-line edit box: every match in one colour, each of its
// groups in a stronger one. The table of places may hold hundreds of thousands of
// matches; only those on screen are shaded, looked up again as the box scrolls or
// is laid out anew, so that a run's shading costs what one screen costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace xlt::ui {

class EditBox;

class MatchShading {
public:
    // `box` is a multi-line box that outlives the shading.
    explicit MatchShading(EditBox& box);
    ~MatchShading();
    MatchShading(const MatchShading&) = delete;
    MatchShading& operator=(const MatchShading&) = delete;

    // Shades the matches of `places`, laid out as RegexObject::places gives them (each
    // match's start and end, then each group's; 0xFFFFFFFF for a group that took no
    // part), counted in characters of the box's text(). Matches come in order and do
    // not overlap.
    void show(std::vector<std::uint32_t> places, std::size_t stride);
    void clear();
    bool shown() const;

    struct Span {
        std::size_t start = 0;  // in characters of the text, as `places`
        std::size_t end = 0;
        bool group = false;
        bool operator==(const Span&) const = default;
    };
    // What is shaded now: the matches and groups on screen, or near it.
    std::vector<Span> shaded() const;

private:
    class Painter;
    std::unique_ptr<Painter> painter_;
};

}  // namespace xlt::ui
