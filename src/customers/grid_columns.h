#pragma once
// The search grid's columns: which table field each shows and how wide it starts. The grid
// always shows the customer code and name, found by name with letter case ignored; a column
// whose field the table lacks stays empty and keeps its own name as title.

#include "customer_table/customer_table.h"

#include <QFontMetrics>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marbete {

struct GridColumn {
    std::string fieldName;            // as the grid names it, code page 1252
    std::optional<std::size_t> field; // index into CustomerTable::fields(); none when missing
    QString title;                    // the field's name as the table spells it
    int displayWidth = 0;             // characters
};

// "CLIENTE" and "NOMBRE", in that order, bound to `table`'s fields (none while it is closed).
std::vector<GridColumn> customerGridColumns(const CustomerTable& table);

// How many characters a field shows: a character field its size, a number its width in the
// file, the other types the width of their usual text.
int fieldDisplayWidth(const dbase::Field& field);

// The width of a column of `displayWidth` characters: that many "0" plus 4 pixels, but never
// narrower than its title plus 4 pixels.
int gridColumnWidth(const QFontMetrics& metrics, int displayWidth, const QString& title);

} // namespace marbete
