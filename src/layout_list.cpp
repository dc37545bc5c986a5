/*
 * Presents the layouts as a flat Qt list that a typed text narrows. refresh() loads them and their
 * folded names, apply_filter() picks the matching indexes into _rows, and data() reaches a layout
 * through that index. _folded must stay parallel to _all, and _rows must be rebuilt whenever
 * either changes, between the model's begin and end of reset. The list is empty until refresh()
 * first runs.
 */
#include "layout_list.h"

namespace lumen {

namespace {

// A text as the search compares it: one Unicode form (é typed as one
// character or as e and an accent), in no particular case.
QString folded(const QString& text) { return text.normalized(QString::NormalizationForm_C).toCaseFolded(); }

}  // namespace

// The interface is not owned; it has to be alive whenever refresh() runs.
LayoutList::LayoutList(ProfilesInterface* profiles, QObject* parent)
    : QAbstractListModel(parent), _profiles(profiles) {}

int LayoutList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant LayoutList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    // With _rows holding 1 and 4, row 1 shows _all[4].
    const ListedLayout& layout = _all[_rows[static_cast<std::size_t>(index.row())]];
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return layout.name;
        case IdRole:
            return layout.id;
        case FileRole:
            return layout.file;
        case ReadableRole:
            return layout.readable;
        case ReasonRole:
            return layout.reason;
        case SummaryRole:
            // Made for the rows on the screen only.
            return layout.readable ? ProfilesInterface::summary_text(layout.keystrokes)
                                   : ProfilesInterface::tr("This layout cannot be read: %1").arg(layout.reason);
        default:
            return {};
    }
}

QHash<int, QByteArray> LayoutList::roleNames() const {
    return {{IdRole, "id"},           {NameRole, "name"},         {FileRole, "file"},
            {SummaryRole, "summary"}, {ReadableRole, "readable"}, {ReasonRole, "reason"}};
}

QVariantMap LayoutList::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= count()) return map;
    const QModelIndex at = index(row);
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) map[QString::fromLatin1(it.value())] = data(at, it.key());
    return map;
}

// filter_changed goes out before the rows are rebuilt, so a listener that needs the new rows waits
// for count_changed, which is sent even when the number stays the same.
void LayoutList::set_filter(const QString& filter) {
    if (filter == _filter) return;
    _filter = filter;
    emit filter_changed();
    beginResetModel();
    apply_filter();
    endResetModel();
    emit count_changed();
}

void LayoutList::refresh() {
    beginResetModel();
    _all = _profiles->list_layouts();
    _folded.clear();
    _folded.reserve(_all.size());
    // Folded once per listing, so that a keystroke in the search folds only the typed text.
    for (const ListedLayout& layout : _all) _folded.push_back(folded(layout.name));
    apply_filter();
    endResetModel();
    emit count_changed();
}

// Callers wrap this in a model reset, as it sends no notice itself. Rows keep the order of _all,
// and a filter of spaces alone shows every layout.
void LayoutList::apply_filter() {
    _rows.clear();
    const QString wanted = folded(_filter.trimmed());
    for (std::size_t i = 0; i < _all.size(); ++i)
        if (wanted.isEmpty() || _folded[i].contains(wanted)) _rows.push_back(i);
}

}  // namespace lumen
