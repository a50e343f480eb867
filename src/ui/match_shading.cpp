#include "ui/match_shading.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <optional>
#include <utility>

#include "ui/controls.h"
#include "ui/selection_layers.h"
#include "ui/text_places.h"

namespace xlt::ui {
namespace {

constexpr std::uint32_t kNoPlace = 0xFFFFFFFF;

QColor match_colour() {
    return {255, 238, 160};
}
QColor group_colour() {
    return {255, 196, 96};
}

}  // namespace

class MatchShading::Painter : public QObject {
public:
    explicit Painter(QPlainTextEdit* edit) : edit_(edit) {
        const auto refresh = [this] { this->refresh(); };
        connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, this, refresh);
        connect(edit_->verticalScrollBar(), &QScrollBar::rangeChanged, this, refresh);
        // Also after a resize or a new layout, which move the text under the screen; not
        // for the small updates of the cursor and of each shade set.
        connect(edit_, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
            if (!refreshing_ && (dy != 0 || rect.width() >= edit_->viewport()->width())) {
                this->refresh();
            }
        });
    }

    void show(std::vector<std::uint32_t> places, std::size_t stride) {
        places_ = std::move(places);
        stride_ = stride;
        shown_ = stride_ >= 2;
        range_ = {1, 0};
        refresh();
    }

    void clear() {
        if (!shown_) {
            return;
        }
        shown_ = false;
        places_ = {};
        spans_.clear();
        set_selection_layer(edit_, SelectionLayer::shading, {});
    }

    bool shown() const { return shown_; }
    const std::vector<Span>& spans() const { return spans_; }

private:
    std::size_t match_count() const { return places_.size() / stride_; }

    // The characters of the text on screen, from the first line shown to the end of the
    // last.
    std::pair<std::size_t, std::size_t> screen_range() const {
        const QRect area = edit_->viewport()->rect();
        const TextPlaces& places = text_places();
        const int first = edit_->cursorForPosition(area.topLeft()).position();
        const int last = edit_->cursorForPosition(area.bottomRight()).position();
        return {places.text_offset(first), places.text_offset(last) + 2};
    }

    void refresh() {
        if (!shown_) {
            return;
        }
        const auto range = screen_range();
        if (range == range_) {
            return;
        }
        range_ = range;
        spans_.clear();
        // Matches are in order and do not overlap, so their ends are in order too: the
        // first one on screen is the first that ends after the screen's start.
        std::size_t i = 0;
        std::size_t high = match_count();
        while (i < high) {
            const std::size_t middle = i + (high - i) / 2;
            if (places_[middle * stride_ + 1] <= range.first) {
                i = middle + 1;
            } else {
                high = middle;
            }
        }
        for (; i < match_count() && places_[i * stride_] < range.second; ++i) {
            const std::uint32_t* at = places_.data() + i * stride_;
            for (std::size_t k = 0; k < stride_; k += 2) {
                if (at[k] != kNoPlace && at[k] < at[k + 1]) {
                    spans_.push_back({at[k], at[k + 1], k != 0});
                }
            }
        }
        TextPlaces& places = text_places();
        QList<QTextEdit::ExtraSelection> selections;
        selections.reserve(static_cast<qsizetype>(spans_.size()));
        for (const Span& span : spans_) {
            QTextEdit::ExtraSelection shade;
            shade.cursor = QTextCursor(edit_->document());
            shade.cursor.setPosition(places.document_position(span.start));
            shade.cursor.setPosition(places.document_position(span.end, true),
                                     QTextCursor::KeepAnchor);
            // Background only: a changed foreground would make the box lay the text out
            // again.
            shade.format.setBackground(span.group ? group_colour() : match_colour());
            selections.append(shade);
        }
        refreshing_ = true;
        set_selection_layer(edit_, SelectionLayer::shading, selections);
        refreshing_ = false;
    }

    // Made again when the box has another document or its document changed.
    TextPlaces& text_places() const {
        const QTextDocument* document = edit_->document();
        if (!text_places_ || document != text_places_document_ ||
            document->revision() != text_places_revision_) {
            text_places_.emplace(document);
            text_places_document_ = document;
            text_places_revision_ = document->revision();
        }
        return *text_places_;
    }

    QPlainTextEdit* edit_;
    mutable std::optional<TextPlaces> text_places_;
    mutable const QTextDocument* text_places_document_ = nullptr;
    mutable int text_places_revision_ = -1;
    std::vector<std::uint32_t> places_;
    std::size_t stride_ = 0;
    bool shown_ = false;
    bool refreshing_ = false;  // setting the shades, which asks for updates of its own
    std::pair<std::size_t, std::size_t> range_{1, 0};  // what spans_ was made for
    std::vector<Span> spans_;
};

MatchShading::MatchShading(EditBox& box)
    : painter_(std::make_unique<Painter>(qobject_cast<QPlainTextEdit*>(box.widget()))) {}

MatchShading::~MatchShading() = default;

void MatchShading::show(std::vector<std::uint32_t> places, std::size_t stride) {
    painter_->show(std::move(places), stride);
}

void MatchShading::clear() {
    painter_->clear();
}

bool MatchShading::shown() const {
    return painter_->shown();
}

std::vector<MatchShading::Span> MatchShading::shaded() const {
    return painter_->spans();
}

}  // namespace xlt::ui
