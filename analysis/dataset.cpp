#include "analysis/dataset.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "support/fileformaterror.h"
#include "support/fileinfo.h"
#include "support/filereaderror.h"
#include "support/filewriteerror.h"
#include "support/nameerror.h"
#include "support/typeerror.h"
#include "support/valueerror.h"

namespace {

// What the table knows about each column element type: the fixed tag stored
// with the column, its C conversion in columnTypes(), whether append and crop
// carry its values over, and how a cell is written.
template <typename T>
struct __ColumnKind;

template <>
struct __ColumnKind<int> {
    static constexpr const char* tag = "i";
    static constexpr const char* conversion = "%d";
    static constexpr bool carried = true;
    static void write(std::ostream& os, int v) { os << v; }
};
template <>
struct __ColumnKind<long> {
    static constexpr const char* tag = "l";
    static constexpr const char* conversion = "%ld";
    static constexpr bool carried = true;
    static void write(std::ostream& os, long v) { os << v; }
};
template <>
struct __ColumnKind<float> {
    static constexpr const char* tag = "f";
    static constexpr const char* conversion = "%f";
    static constexpr bool carried = true;
    // Widened so a float prints exactly as the same double would.
    static void write(std::ostream& os, float v) { os << std::showpoint << static_cast<double>(v); }
};
template <>
struct __ColumnKind<double> {
    static constexpr const char* tag = "d";
    static constexpr const char* conversion = "%lf";
    static constexpr bool carried = true;
    static void write(std::ostream& os, double v) { os << std::showpoint << v; }
};
template <>
struct __ColumnKind<long double> {
    static constexpr const char* tag = "e";
    static constexpr const char* conversion = "";
    static constexpr bool carried = false;
    // Written as a number like double; an empty cell would lose the value.
    static void write(std::ostream& os, long double v) { os << std::showpoint << v; }
};
template <>
struct __ColumnKind<std::string> {
    static constexpr const char* tag = "Ss";
    static constexpr const char* conversion = "%s";
    static constexpr bool carried = true;
    static void write(std::ostream& os, const std::string& v) { os << v; }
};

const char* const kTagInt = __ColumnKind<int>::tag;
const char* const kTagFloat = __ColumnKind<float>::tag;
const char* const kTagString = __ColumnKind<std::string>::tag;

const char* const kWhereGetValues = "const Vector<T>& DataSet::getValues(const string &) const";

// Splits a line at sep: a separator at the very end adds no empty field, two
// in a row give an empty field, an empty line has no field.
std::vector<std::string> splitFields(const std::string& line, char sep) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t pos = line.find(sep, start);
        if (pos == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, pos - start));
        start = pos + 1;
    }
    return fields;
}

// One T by stream extraction from the start of text; 0 when that fails.
template <typename T>
T readNumber(const std::string& text) {
    std::istringstream in(text);
    T value = T(0);
    if (!(in >> value)) value = T(0);
    return value;
}

// Moves the values into column, which takes their number.
template <typename T>
void moveInto(std::vector<T>& values, Vector<T>& column) {
    Vector<T> v(static_cast<unsigned int>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) v[static_cast<int>(k)] = std::move(values[k]);
    column.swap(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Columns

DataSet::__Column::~__Column() = default;

template <typename T>
struct DataSet::__TypedColumn : DataSet::__Column {
    Vector<T> values;

    __Column* clone() const override {
        __TypedColumn<T>* c = new __TypedColumn<T>();
        c->values = values;
        return c;
    }
    void writeCell(std::ostream& os, int row) const override {
        if (row < values.getSize()) __ColumnKind<T>::write(os, values[row]);
    }
    void copyCell(DataSet& target, const std::string& name, int fromRow, int toRow) const override {
        if constexpr (__ColumnKind<T>::carried) {
            if (fromRow < values.getSize()) {
                // Copied first: the target may be this table, and growing the
                // column would free the element a reference points to.
                const T v = values[fromRow];
                target.setValue<T>(name, toRow, v);
            }
        } else {
            (void)target;
            (void)name;
            (void)fromRow;
            (void)toRow;
        }
    }
};

// ---------------------------------------------------------------------------
// Whole-table operations

DataSet::DataSet() : rowCount(0), fieldSeparator('\t') {}

DataSet::DataSet(const std::string& path) : DataSet() { load(path); }

DataSet::DataSet(const DataSet& other) : DataSet() { assign(other); }

DataSet& DataSet::operator=(const DataSet& other) {
    assign(other);
    return *this;
}

DataSet::~DataSet() = default;

void DataSet::assign(const DataSet& other) {
    if (this == &other) return;
    // Built aside first so a failed copy leaves this table whole.
    std::vector<std::unique_ptr<__Column>> copies;
    copies.reserve(other.columns.size());
    for (const auto& c : other.columns) copies.emplace_back(c->clone());
    rowCount = other.rowCount;
    columnNames = other.columnNames;
    typeTags = other.typeTags;
    columns.swap(copies);
    fieldSeparator = other.fieldSeparator;
}

void DataSet::clear() {
    columnNames.clear();
    typeTags.clear();
    columns.clear();
    rowCount = 0;
}

void DataSet::swap(DataSet& other) {
    std::swap(rowCount, other.rowCount);
    columnNames.swap(other.columnNames);
    typeTags.swap(other.typeTags);
    columns.swap(other.columns);
    std::swap(fieldSeparator, other.fieldSeparator);
}

Vector<int> DataSet::size() const {
    Vector<int> s(2);
    s[0] = rowCount;
    s[1] = static_cast<int>(columnNames.size());
    return s;
}

std::string DataSet::columnTypes() const {
    static const char* const tags[] = {__ColumnKind<int>::tag,    __ColumnKind<long>::tag,
                                       __ColumnKind<float>::tag,  __ColumnKind<double>::tag,
                                       __ColumnKind<long double>::tag, __ColumnKind<std::string>::tag};
    static const char* const conversions[] = {
        __ColumnKind<int>::conversion,    __ColumnKind<long>::conversion,
        __ColumnKind<float>::conversion,  __ColumnKind<double>::conversion,
        __ColumnKind<long double>::conversion, __ColumnKind<std::string>::conversion};
    std::string out;
    for (const std::string& tag : typeTags)
        for (int k = 0; k < 6; ++k)
            if (tag == tags[k]) out += conversions[k];
    return out;
}

void DataSet::append(const DataSet& other) {
    const int rows = other.rowCount;
    for (int i = 0; i < rows; ++i) {
        const int r = rowCount;
        // Indexes, not iterators: appending a table to itself may add columns.
        const std::size_t ncols = other.columns.size();
        for (std::size_t j = 0; j < ncols; ++j)
            other.columns[j]->copyCell(*this, other.columnNames[j], i, r);
    }
}

// ---------------------------------------------------------------------------
// Typed accessors

int DataSet::findColumn(const std::string& name) const {
    for (std::size_t k = 0; k < columnNames.size(); ++k)
        if (columnNames[k] == name) return static_cast<int>(k);
    return -1;
}

template <typename T>
int DataSet::findTyped(const std::string& name, const char* where) const {
    const int k = findColumn(name);
    if (k >= 0 && typeTags[k] != __ColumnKind<T>::tag)
        throwError<TypeError>(where, "Column '" + name + "' holds another element type");
    return k;
}

template <typename T>
Vector<T>& DataSet::columnAt(int k) const {
    return static_cast<__TypedColumn<T>*>(columns[k].get())->values;
}

template <typename T>
Vector<T>& DataSet::data(const std::string& name) const {
    int k = findTyped<T>(name, "Vector<T>& DataSet::data(const string &) const");
    if (k < 0) {
        columns.emplace_back(new __TypedColumn<T>());
        columnNames.push_back(name);
        typeTags.push_back(__ColumnKind<T>::tag);
        k = static_cast<int>(columns.size()) - 1;
    }
    return columnAt<T>(k);
}

template <typename T>
const T& DataSet::getValue(const std::string& name, int row) const {
    static const char* const where = "const T& DataSet::getValue(const string &, int) const";
    const int k = findTyped<T>(name, where);
    if (k < 0) throwError<NameError>(where, "Variable name not found");
    const Vector<T>& column = columnAt<T>(k);
    if (row < 0 || row >= column.getSize()) throwError<ValueError>(where, "Row index out of range");
    return column[row];
}

template <typename T>
const Vector<T>& DataSet::getValues(const std::string& name) const {
    const int k = findTyped<T>(name, kWhereGetValues);
    if (k < 0) throwError<NameError>(kWhereGetValues, "Variable name not found");
    return columnAt<T>(k);
}

template <typename T>
void DataSet::setValue(const std::string& name, int row, const T& value) {
    static const char* const where = "void DataSet::setValue(const string &, int, const T&)";
    if (row < 0) throwError<ValueError>(where, "Row index out of range");
    // value may live in this very column: copy it before growth frees it.
    const T v = value;
    Vector<T>& column = data<T>(name);
    const int n = column.getSize();
    if (row >= n) {
        Vector<T> grown(static_cast<unsigned int>(row) + 1u);
        for (int i = 0; i < n; ++i) grown[i] = column[i];
        for (int i = n; i <= row; ++i) grown[i] = T();
        column.swap(grown);
        rowCount = row + 1;
    }
    column[row] = v;
}

template <typename T>
void DataSet::setValues(const std::string& name, const T& value) {
    const T v = value;
    for (int r = rowCount - 1; r >= 0; --r) setValue<T>(name, r, v);
}

template <typename T>
void DataSet::setValues(const std::string& name, const Vector<T>& values) {
    // A copy: values may be a column of this table.
    const Vector<T> copy(values);
    for (int k = copy.getSize() - 1; k >= 0; --k) setValue<T>(name, k, copy[k]);
}

template <typename T>
void DataSet::crop(const std::string& name, const T& value) {
    const Vector<T>& key = getValues<T>(name);
    std::vector<int> kept;
    const int limit = std::min(rowCount, key.getSize());
    for (int k = 0; k < limit; ++k)
        if (key[k] == value) kept.push_back(k);

    DataSet result;
    for (int n = static_cast<int>(kept.size()) - 1; n >= 0; --n)
        for (std::size_t j = 0; j < columns.size(); ++j)
            columns[j]->copyCell(result, columnNames[j], kept[n], n);
    swap(result);
}

// ---------------------------------------------------------------------------
// Text form

void DataSet::removeQuotes(std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
}

template <typename T>
bool DataSet::isType(const std::string& text, T& value) {
    if constexpr (std::is_same<T, int>::value)
        if (text.find('.') != std::string::npos) return false;
    std::istringstream in(text);
    T read;
    if (!(in >> read)) return false;
    value = read;
    return true;
}

std::ostream& operator<<(std::ostream& os, const DataSet& table) {
    const std::size_t ncols = table.columns.size();
    if (ncols == 0) return os;
    const char sep = table.fieldSeparator;
    for (std::size_t j = 0; j < ncols; ++j) {
        if (j > 0) os << sep;
        os << table.columnNames[j];
    }
    os << '\n' << std::flush;
    for (int r = 0; r < table.rowCount; ++r) {
        for (std::size_t j = 0; j < ncols; ++j) {
            if (j > 0) os << sep;
            table.columns[j]->writeCell(os, r);
        }
        os << '\n' << std::flush;
    }
    return os;
}

std::istream& operator>>(std::istream& is, DataSet& table) {
    const char sep = table.fieldSeparator;
    std::string line;
    std::vector<std::string> names;
    if (std::getline(is, line)) {
        names = splitFields(line, sep);
        for (std::string& n : names) DataSet::removeQuotes(n);
        for (std::size_t a = 0; a < names.size(); ++a)
            for (std::size_t b = a + 1; b < names.size(); ++b)
                if (names[a] == names[b])
                    throwError<FileFormatError>("std::istream& operator>>(std::istream&, DataSet&)",
                                                "Duplicate column name '" + names[a] + "'");
    }
    table.clear();

    // Values are gathered per column and stored once at the end: growing a
    // table column row by row would copy it for every row read.
    struct Gathered {
        enum Kind { INT, FLOAT, TEXT } kind;
        std::vector<int> ints;
        std::vector<float> floats;
        std::vector<std::string> texts;
    };
    std::vector<Gathered> gathered;
    std::vector<int> columnOf(names.size(), -1);  // header name -> gathered column
    std::vector<std::size_t> order;               // header names in column creation order
    int lastRow = -1;

    for (int i = 0; std::getline(is, line); ++i) {
        const std::vector<std::string> fields = splitFields(line, sep);
        // Surplus fields have no name to go under.
        const std::size_t nfields = std::min(fields.size(), names.size());
        const std::size_t rows = static_cast<std::size_t>(i) + 1;
        for (std::size_t j = 0; j < nfields; ++j) {
            std::string field = fields[j];
            if (columnOf[j] < 0) {
                // The first value stored under a name decides the column's type.
                Gathered g;
                int iv;
                float fv;
                if (DataSet::isType<int>(field, iv)) {
                    g.kind = Gathered::INT;
                    g.ints.resize(rows);
                    g.ints[i] = iv;
                } else if (DataSet::isType<float>(field, fv)) {
                    g.kind = Gathered::FLOAT;
                    g.floats.resize(rows);
                    g.floats[i] = fv;
                } else {
                    DataSet::removeQuotes(field);
                    g.kind = Gathered::TEXT;
                    g.texts.resize(rows);
                    g.texts[i].swap(field);
                }
                columnOf[j] = static_cast<int>(gathered.size());
                gathered.push_back(std::move(g));
                order.push_back(j);
            } else {
                Gathered& g = gathered[columnOf[j]];
                // Every row is later than the column's last, so each value
                // grows its column, as setValue would.
                switch (g.kind) {
                    case Gathered::INT:
                        g.ints.resize(rows);
                        g.ints[i] = readNumber<int>(field);
                        break;
                    case Gathered::FLOAT:
                        g.floats.resize(rows);
                        g.floats[i] = readNumber<float>(field);
                        break;
                    case Gathered::TEXT:
                        DataSet::removeQuotes(field);
                        g.texts.resize(rows);
                        g.texts[i].swap(field);
                        break;
                }
            }
            lastRow = i;
        }
    }

    for (std::size_t c = 0; c < gathered.size(); ++c) {
        const std::string& name = names[order[c]];
        Gathered& g = gathered[c];
        switch (g.kind) {
            case Gathered::INT:
                moveInto(g.ints, table.data<int>(name));
                break;
            case Gathered::FLOAT:
                moveInto(g.floats, table.data<float>(name));
                break;
            case Gathered::TEXT:
                moveInto(g.texts, table.data<std::string>(name));
                break;
        }
    }
    // The row count setValue would have left: the last row that stored a value.
    table.rowCount = lastRow + 1;
    return is;
}

void DataSet::save(const std::string& path, const bool overwrite) const {
    static const char* const where = "void DataSet::save(const string&, const bool) const";
    if (!overwrite && FileInfo::fileExists(path)) throwError<FileWriteError>(where, "File exists");
    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
    if (!out) throwFileError<FileWriteError>(where, "Cannot open file for writing", path);
    out << *this;
    out.close();
    if (out.fail()) throwFileError<FileWriteError>(where, "Cannot write file", path);
}

void DataSet::load(const std::string& path) {
    static const char* const where = "void DataSet::load(const string&)";
    if (!FileInfo::fileExists(path)) throwError<FileReadError>(where, "The file does not exist");
    std::ifstream in(path.c_str());
    if (!in) throwError<FileReadError>(where, "The file does not exist");
    // Read into a fresh table so a malformed file leaves this one unchanged.
    DataSet fresh;
    fresh.fieldSeparator = fieldSeparator;
    try {
        in >> fresh;
    } catch (FileFormatError& e) {
        FileFormatError c(e);
        c.setFile(path);
        c.addCall(where);
        throw c;
    }
    swap(fresh);
}

// ---------------------------------------------------------------------------
// Instantiations for the six column element types.

#define SHAPEKIT_DATASET_ACCESSORS(T)                                                   \
    template Vector<T>& DataSet::data<T>(const std::string&) const;                    \
    template const T& DataSet::getValue<T>(const std::string&, int) const;             \
    template const Vector<T>& DataSet::getValues<T>(const std::string&) const;         \
    template void DataSet::setValue<T>(const std::string&, int, const T&);             \
    template void DataSet::setValues<T>(const std::string&, const T&);                 \
    template void DataSet::setValues<T>(const std::string&, const Vector<T>&);
#define SHAPEKIT_DATASET_CROP(T) template void DataSet::crop<T>(const std::string&, const T&);

SHAPEKIT_DATASET_ACCESSORS(int)
SHAPEKIT_DATASET_ACCESSORS(long)
SHAPEKIT_DATASET_ACCESSORS(float)
SHAPEKIT_DATASET_ACCESSORS(double)
SHAPEKIT_DATASET_ACCESSORS(long double)
SHAPEKIT_DATASET_ACCESSORS(std::string)
SHAPEKIT_DATASET_CROP(int)
SHAPEKIT_DATASET_CROP(long)
SHAPEKIT_DATASET_CROP(float)
SHAPEKIT_DATASET_CROP(double)
SHAPEKIT_DATASET_CROP(std::string)
#undef SHAPEKIT_DATASET_ACCESSORS
#undef SHAPEKIT_DATASET_CROP

template bool DataSet::isType<int>(const std::string&, int&);
template bool DataSet::isType<float>(const std::string&, float&);
