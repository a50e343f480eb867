// The report-view list: a table model holding the cells as GBK texts (converted only when
// a row is drawn) under a tree view in report style. Appending a row or setting a cell is
// a vector operation; inside begin_update/end_update the view is told nothing until the
// end, so filling hundreds of thousands of rows stays quick. Rows shown from a RowSource
// are not held at all: the model asks the source for the cells the view draws.
#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "ui/controls.h"
#include "ui/qt_text.h"

namespace xlt::ui {

namespace {

Qt::Alignment to_qt(Align align) {
    switch (align) {
        case Align::left:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case Align::right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case Align::center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

class ReportList::Model : public QAbstractTableModel {
public:
    Model(QObject* parent, const std::vector<Column>& columns)
        : QAbstractTableModel(parent), columns_(columns) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : row_total();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return to_qstring(cell(index.row(), index.column()));
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(to_qt(columns_[index.column()].align));
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 ||
            section >= static_cast<int>(columns_.size())) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return to_qstring(columns_[section].title);
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(to_qt(columns_[section].align));
        }
        return {};
    }

    bool batching() const { return depth_ > 0; }

    void begin_update() {
        if (depth_++ == 0) {
            beginResetModel();
        }
    }
    // True when the outermost update ended and the view was reset.
    bool end_update() {
        if (depth_ == 0) {
            return false;
        }
        if (--depth_ == 0) {
            endResetModel();
            return true;
        }
        return false;
    }

    int append_row() {
        hold_rows();
        const int row = static_cast<int>(rows_.size());
        if (!batching()) {
            beginInsertRows(QModelIndex(), row, row);
        }
        rows_.emplace_back();
        if (!batching()) {
            endInsertRows();
        }
        return row;
    }

    void append_rows(std::vector<std::vector<Text>> rows) {
        if (rows.empty()) {
            return;
        }
        hold_rows();
        const int first = static_cast<int>(rows_.size());
        if (!batching()) {
            beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
        }
        if (rows_.empty()) {
            rows_ = std::move(rows);
        } else {
            rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
        }
        if (!batching()) {
            endInsertRows();
        }
    }

    bool set_cell(int row, int column, std::string_view text) {
        if (!valid(row, column)) {
            return false;
        }
        hold_rows();
        std::vector<Text>& cells = rows_[row];
        if (static_cast<int>(cells.size()) <= column) {
            cells.resize(column + 1);
        }
        cells[column] = Text(text);
        if (!batching()) {
            const QModelIndex at = index(row, column);
            emit dataChanged(at, at, {Qt::DisplayRole});
        }
        return true;
    }

    Text cell(int row, int column) const {
        if (!valid(row, column)) {
            return {};
        }
        if (source_) {
            return column < source_columns_ ? source_->cell(row, column) : Text();
        }
        const std::vector<Text>& cells = rows_[row];
        return column < static_cast<int>(cells.size()) ? cells[column] : Text();
    }

    bool delete_row(int row) {
        if (row < 0 || row >= row_total()) {
            return false;
        }
        hold_rows();
        if (!batching()) {
            beginRemoveRows(QModelIndex(), row, row);
        }
        rows_.erase(rows_.begin() + row);
        if (!batching()) {
            endRemoveRows();
        }
        return true;
    }

    void delete_all_rows() {
        if (!batching()) {
            beginResetModel();
        }
        rows_.clear();
        source_.reset();
        if (!batching()) {
            endResetModel();
        }
    }

    void show_rows(std::shared_ptr<const RowSource> source) {
        if (!batching()) {
            beginResetModel();
        }
        rows_.clear();
        source_ = std::move(source);
        source_rows_ = source_ ? std::max(source_->row_count(), 0) : 0;
        source_columns_ = INT_MAX;
        if (!batching()) {
            endResetModel();
        }
    }

    void set_columns(const std::vector<Column>& columns) {
        if (!batching()) {
            beginResetModel();
        }
        columns_ = columns;
        // Columns added later start empty, as they do for held rows.
        source_columns_ = std::min(source_columns_, static_cast<int>(columns_.size()));
        for (std::vector<Text>& cells : rows_) {
            if (cells.size() > columns_.size()) {
                cells.resize(columns_.size());
            }
        }
        if (!batching()) {
            endResetModel();
        }
    }

    void append_column(const Column& column) {
        const int at = static_cast<int>(columns_.size());
        if (!batching()) {
            beginInsertColumns(QModelIndex(), at, at);
        }
        columns_.push_back(column);
        if (!batching()) {
            endInsertColumns();
        }
    }

    const std::vector<Column>& columns() const { return columns_; }
    void set_column_width(int index, int width) {
        columns_[static_cast<std::size_t>(index)].width = width;
    }

private:
    int row_total() const { return source_ ? source_rows_ : static_cast<int>(rows_.size()); }

    bool valid(int row, int column) const {
        return row >= 0 && row < row_total() && column >= 0 &&
               column < static_cast<int>(columns_.size());
    }

    // Before a change to the rows: the source's cells become held cells.
    void hold_rows() {
        if (!source_) {
            return;
        }
        const int width = std::min(source_columns_, static_cast<int>(columns_.size()));
        std::vector<std::vector<Text>> rows(static_cast<std::size_t>(source_rows_));
        for (int r = 0; r < source_rows_; ++r) {
            std::vector<Text>& cells = rows[static_cast<std::size_t>(r)];
            cells.reserve(static_cast<std::size_t>(width));
            for (int c = 0; c < width; ++c) {
                cells.push_back(source_->cell(r, c));
            }
        }
        rows_ = std::move(rows);
        source_.reset();
    }

    std::vector<Column> columns_;
    std::vector<std::vector<Text>> rows_;
    // When set, the rows are the source's and rows_ is empty.
    std::shared_ptr<const RowSource> source_;
    int source_rows_ = 0;
    int source_columns_ = INT_MAX;  // columns past it read empty
    int depth_ = 0;
};

namespace {

// A cell too narrow for its text shows it cut with "…"; resting the pointer on it shows
// the whole text. It is escaped, so a match such as "<b>" is shown as typed, not as
// markup; a cell that shows its whole text gets no tip.
class CutCellTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        const int room =
            view->style()->subElementRect(QStyle::SE_ItemViewItemText, &shown, view).width();
        const bool cut =
            text.contains(QLatin1Char('\n')) || shown.fontMetrics.horizontalAdvance(text) > room;
        if (!cut || text.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(),
                           QStringLiteral("<p style='white-space:pre-wrap'>") +
                               text.toHtmlEscaped() + QStringLiteral("</p>"),
                           view->viewport(), option.rect);
        return true;
    }
};

QTreeView* make_view(QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setSortingEnabled(false);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    view->setItemDelegate(new CutCellTips(view));
    return view;
}

QTreeView* view_of(QWidget* widget) {
    return static_cast<QTreeView*>(widget);
}

void apply_widths(QTreeView* view, const std::vector<Column>& columns) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        view->header()->resizeSection(static_cast<int>(i), columns[i].width);
    }
}

}  // namespace

ReportList::ReportList(Container& parent, const char* name, const Rect& place,
                       const std::vector<Column>& columns)
    : Control(name, make_view(parent.host()), place) {
    QTreeView* view = view_of(widget());
    model_ = new Model(view, columns);
    view->setModel(model_);
    apply_widths(view, columns);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    QObject::connect(view->header(), &QHeaderView::sectionResized, context(),
                     [this](int column, int, int width) {
                         if (!resizing_ && !model_->batching() && on_column_resized) {
                             on_column_resized(column, width);
                         }
                     });
    QObject::connect(view, &QWidget::customContextMenuRequested, context(), [this] {
        if (on_right_click) {
            on_right_click();
        }
    });
}

ReportList::~ReportList() = default;

int ReportList::row_count() const {
    return model_->rowCount(QModelIndex());
}
int ReportList::column_count() const {
    return model_->columnCount(QModelIndex());
}

Column ReportList::column(int index) const {
    if (index < 0 || index >= column_count()) {
        return {};
    }
    Column c = model_->columns()[index];
    if (!model_->batching()) {
        c.width = view_of(widget())->header()->sectionSize(index);
    }
    return c;
}

int ReportList::append_row() {
    return model_->append_row();
}

void ReportList::append_rows(std::vector<std::vector<Text>> rows) {
    model_->append_rows(std::move(rows));
}

void ReportList::show_rows(std::shared_ptr<const RowSource> rows) {
    model_->show_rows(std::move(rows));
}

bool ReportList::set_cell(int row, int column, std::string_view text) {
    return model_->set_cell(row, column, text);
}

Text ReportList::cell(int row, int column) const {
    return model_->cell(row, column);
}

int ReportList::selected_row() const {
    if (model_->batching()) {
        return -1;
    }
    const QModelIndexList rows = view_of(widget())->selectionModel()->selectedRows();
    int lowest = -1;
    for (const QModelIndex& index : rows) {
        if (lowest < 0 || index.row() < lowest) {
            lowest = index.row();
        }
    }
    return lowest;
}

void ReportList::select_row(int row) {
    QTreeView* view = view_of(widget());
    if (row < 0 || row >= row_count() || model_->batching()) {
        view->clearSelection();
        return;
    }
    view->selectionModel()->select(model_->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

bool ReportList::delete_row(int row) {
    return model_->delete_row(row);
}

void ReportList::delete_all_rows() {
    model_->delete_all_rows();
}

void ReportList::set_columns(const std::vector<Column>& columns) {
    model_->set_columns(columns);
    if (!model_->batching()) {
        resizing_ = true;
        apply_widths(view_of(widget()), model_->columns());
        resizing_ = false;
    }
}

void ReportList::append_column(const Column& column) {
    model_->append_column(column);
    if (!model_->batching()) {
        resizing_ = true;
        view_of(widget())->header()->resizeSection(column_count() - 1, column.width);
        resizing_ = false;
    }
}

void ReportList::set_column_width(int index, int width) {
    if (index < 0 || index >= column_count()) {
        return;
    }
    model_->set_column_width(index, width);
    if (!model_->batching()) {
        resizing_ = true;
        view_of(widget())->header()->resizeSection(index, width);
        resizing_ = false;
    }
}

void ReportList::fit_columns(const std::vector<int>& kept, int sample_rows) {
    QTreeView* view = view_of(widget());
    const int count = column_count();
    if (count == 0) {
        return;
    }
    const QFontMetrics cells(view->font());
    const QFontMetrics titles(view->header()->font());
    // Room for the cell's margins and the header's sort-free frame.
    const int padding =
        2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 12;
    const int rows = std::min(row_count(), sample_rows);
    std::vector<int> natural(static_cast<std::size_t>(count));
    std::vector<int> least(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        const int title =
            titles.horizontalAdvance(to_qstring(model_->columns()[c].title)) + padding;
        int widest = title;
        for (int r = 0; r < rows; ++r) {
            // A cell of several lines shows its first.
            QString text = to_qstring(cell(r, c));
            const qsizetype line_end = text.indexOf(QLatin1Char('\n'));
            if (line_end >= 0) {
                text.truncate(line_end);
            }
            widest = std::max(widest, cells.horizontalAdvance(text) + padding);
        }
        least[c] = title;
        natural[c] = widest;
        if (c < static_cast<int>(kept.size()) && kept[c] > 0) {
            least[c] = natural[c] = kept[c];
        }
    }
    // The widest columns give way first: every column wider than a cap is cut to it, the
    // cap as high as lets the whole set fit.
    const int room = view->viewport()->width();
    auto total = [&](int cap) {
        int sum = 0;
        for (int c = 0; c < count; ++c) {
            sum += std::max(least[c], std::min(natural[c], cap));
        }
        return sum;
    };
    int cap = *std::max_element(natural.begin(), natural.end());
    if (total(cap) > room) {
        int low = 0;
        int high = cap;
        while (low < high) {
            const int middle = low + (high - low + 1) / 2;
            if (total(middle) <= room) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        cap = low;
    }
    for (int c = 0; c < count; ++c) {
        set_column_width(c, std::max(least[c], std::min(natural[c], cap)));
    }
}

void ReportList::set_empty_text(std::string_view text) {
    if (empty_label_ == nullptr) {
        if (text.empty()) {
            return;
        }
        QWidget* viewport = view_of(widget())->viewport();
        auto* label = new QLabel(viewport);
        label->setObjectName(widget()->objectName() + QStringLiteral("_empty_text"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setStyleSheet(QStringLiteral("color: #b00000; padding: 6px;"));
        auto* layout = new QVBoxLayout(viewport);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        layout->addStretch(1);
        empty_label_ = label;
    }
    auto* label = static_cast<QLabel*>(empty_label_);
    label->setText(to_qstring(text));
    label->setVisible(!text.empty());
}

Text ReportList::empty_text() const {
    return empty_label_ ? to_text(static_cast<QLabel*>(empty_label_)->text()) : Text();
}

void ReportList::begin_update() {
    widget()->setUpdatesEnabled(false);
    model_->begin_update();
}

void ReportList::end_update() {
    if (model_->end_update()) {
        resizing_ = true;
        apply_widths(view_of(widget()), model_->columns());
        resizing_ = false;
        widget()->setUpdatesEnabled(true);
    }
}

}  // namespace xlt::ui
