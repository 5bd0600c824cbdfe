// Writes the demo customer table from data/clientes.csv (UTF-8, a header line, then one
// customer per line): make_demo_table <clientes.csv> <CLIENTES.dbf>. The table is stored in code
// page 850, as many DOS-era customer files are, so that the program's conversion shows.

#include "core/cp1252.h"
#include "core/error.h"
#include "dbase/table.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using marbete::dbase::Table;
using marbete::dbase::Value;

// One CSV line: fields separated by commas, double quotes around fields that hold commas.
std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_demo_table <clientes.csv> <CLIENTES.dbf>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_demo_table: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = splitCsv(line);
    try {
        Table::create(argv[2],
                      {{"CLIENTE", 'C', 10},
                       {"NOMBRE", 'C', 60},
                       {"DIRECCION", 'C', 60},
                       {"COLONIA", 'C', 40},
                       {"POBLACION", 'C', 40},
                       {"CODPOS", 'C', 5}},
                      {0x03, 850, true}, [&](std::vector<Value>& record) {
                          while (std::getline(in, line)) {
                              auto fields = splitCsv(line);
                              if (line.empty()) {
                                  continue;
                              }
                              if (fields.size() != header.size()) {
                                  throw marbete::EConvertError(
                                      "a line of " + std::string(argv[1]) + " has " +
                                      std::to_string(fields.size()) + " fields: " + line);
                              }
                              for (std::size_t i = 0; i < fields.size(); ++i) {
                                  record[i] = marbete::cp1252::fromUtf8(fields[i]);
                              }
                              return true;
                          }
                          return false;
                      });
    } catch (const marbete::Error& e) {
        std::cerr << "make_demo_table: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
