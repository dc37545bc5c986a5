// Every layout of the person's own, for the window's searchable list of them:
// the Layouts menu shows only the first ones, so that it opens at once
// whatever the layouts folder holds, and the rest are found here by typing a
// part of their name.
#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>

#include "profiles.h"

namespace lumen {

class LayoutList : public QAbstractListModel {
    Q_OBJECT
    // The text typed into the search: only layouts whose name holds it, in
    // any case and either Unicode form, are rows. Empty: every layout.
    Q_PROPERTY(QString filter READ filter WRITE set_filter NOTIFY filter_changed)
    // The rows now, and the layouts in all.
    Q_PROPERTY(int count READ count NOTIFY count_changed)
    Q_PROPERTY(int total READ total NOTIFY count_changed)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, FileRole, SummaryRole, ReadableRole, ReasonRole };

    LayoutList(ProfilesInterface* profiles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString filter() const { return _filter; }
    void set_filter(const QString& filter);
    int count() const { return static_cast<int>(_rows.size()); }
    int total() const { return static_cast<int>(_all.size()); }

public slots:
    // Lists the layouts folder again; the filter stays.
    void refresh();
    // The row `row` as a map of the roles' names (as ProfilesInterface::layouts
    // gives an entry); an empty map beyond the rows.
    QVariantMap get(int row) const;

signals:
    void filter_changed();
    void count_changed();

private:
    void apply_filter();

    ProfilesInterface* _profiles;
    QString _filter;
    std::vector<ListedLayout> _all;
    // The names as the search compares them, one for each of _all.
    std::vector<QString> _folded;
    // Indexes into _all of the rows shown.
    std::vector<std::size_t> _rows;
};

}  // namespace lumen
