#include "customers/grid_columns.h"

#include "controls/qt_text.h"

#include <algorithm>

namespace marbete {
namespace {

// A column without a field starts as wide as a grid column does by default.
constexpr int kDefaultColumnPixels = 64;
constexpr int kCellPadding = 4;

GridColumn bindColumn(const CustomerTable& table, const std::string& fieldName) {
    GridColumn column;
    column.fieldName = fieldName;
    column.field = table.fieldIndex(fieldName);
    if (column.field) {
        const dbase::Field& field = table.fields()[*column.field];
        column.title = toQString(field.name);
        column.displayWidth = fieldDisplayWidth(field);
    } else {
        column.title = toQString(fieldName);
    }
    return column;
}

} // namespace

std::vector<GridColumn> customerGridColumns(const CustomerTable& table) {
    return {bindColumn(table, "CLIENTE"), bindColumn(table, "NOMBRE")};
}

int fieldDisplayWidth(const dbase::Field& field) {
    switch (field.type) {
    case 'C':
    case 'V':
    case 'N':
    case 'F':
        return field.length;
    case 'D':
        return 10; // dd/mm/yyyy
    case 'L':
        return 5; // "False"
    case 'I':
        return 11; // -2147483648
    case 'T':
        return 19; // date and time
    case 'Y':
    case 'B':
        return 20;
    default:
        return 10; // memo and binary fields show a short mark
    }
}

int gridColumnWidth(const QFontMetrics& metrics, int displayWidth, const QString& title) {
    const int titleWidth = metrics.horizontalAdvance(title) + kCellPadding;
    if (displayWidth <= 0) {
        return std::max(kDefaultColumnPixels, titleWidth);
    }
    const int contentWidth =
        metrics.horizontalAdvance(QLatin1Char('0')) * displayWidth + kCellPadding;
    return std::max(contentWidth, titleWidth);
}

} // namespace marbete
