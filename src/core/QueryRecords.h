#pragma once
#include "core/Sql.h"

#include <QString>
#include <QVector>

#include <cstddef>
#include <utility>

namespace queryrecords_detail {
template<class Record, std::size_t... I>
Record recordAt(const RecordSet &rs, int row, std::index_sequence<I...>)
{
    return Record{rs.value(row, int(I))...};
}
} // namespace queryrecords_detail

// The rows of a result as records, each made from the row's first `Fields` values in column
// order (Record{value 0, value 1, ...}). False, with the driver's text and the records left as
// they were, when the query failed.
template<class Record, std::size_t Fields>
bool recordsOf(const RecordSet &rs, QVector<Record> *records, QString *error)
{
    if (!rs.ok()) {
        *error = rs.errorText();
        return false;
    }
    records->clear();
    records->reserve(rs.count());
    for (int row = 0; row < rs.count(); ++row)
        records->append(queryrecords_detail::recordAt<Record>(rs, row, std::make_index_sequence<Fields>{}));
    return true;
}
