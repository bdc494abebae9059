// Table files through the DataSet reader, with the tab separator the command
// writes and with a comma. The format has no quoting, so a table need not
// read back as itself; the reader and the writer must still stay within their
// input and memory and end orderly.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "analysis/dataset.h"
#include "fuzz/fuzzcheck.h"

namespace {

void readTable(const std::string& text, char separator) {
    DataSet table;
    table.setFieldSeparator(separator);
    std::istringstream is(text);
    try {
        is >> table;
    } catch (const Exception&) {
        return;
    }
    // Every column the reader makes is int, float or string: "%d", "%f" or
    // "%s", two characters each.
    if (table.columnTypes().size() != 2 * table.variableNames().size())
        fuzzcheck::fail("a column of a type the reader does not make", table.columnTypes());
    std::ostringstream os;
    os << table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readTable(text, '\t');
    readTable(text, ',');
    return 0;
}
