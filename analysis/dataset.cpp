#include "analysis/dataset.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "support/fileformaterror.h"
#include "support/filereaderror.h"
#include "support/filewriteerror.h"
#include "support/inputfile.h"
#include "support/nameerror.h"
#include "support/numberformat.h"
#include "support/outputfile.h"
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

const char* const kWhereData = "Vector<T>& DataSet::data(const string &) const";
const char* const kWhereGetValues = "const Vector<T>& DataSet::getValues(const string &) const";

// The refusal of a column called name used with another element type.
[[noreturn]] void refuseElementType(const char* where, const std::string& name) {
    throwError<TypeError>(where, "Column '" + name + "' holds another element type");
}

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

// Makes room for n more elements, at least doubling the capacity when it
// must grow.
template <typename V>
void roomForMore(V& v, std::size_t n) {
    if (v.capacity() - v.size() < n) v.reserve(std::max(v.size() + n, 2 * v.size() + 8));
}

// Stores value as element row of cells, row at or past their end: they grow
// to row + 1 elements, keeping the first ones, and those between are zero or
// empty, also where storage kept from a larger count still holds old values.
// Geometric, so growth one row at a time takes amortised constant time.
// Inline: the reader calls it once per cell.
template <typename T>
inline void storePastEnd(Vector<T>& cells, int row, T&& value) {
    const int old = std::max(cells.getSize(), 0);
    cells.resize(row + 1);
    if (old < row) std::fill(cells.data() + old, cells.data() + row, T());
    cells[row] = std::move(value);
}

// Grows cells to n elements, n above their count, for a caller that sets
// all n: the new ones are left unset, and cells that hold none take exactly
// n, as a column filled whole at once needs no room to grow.
template <typename T>
void extendCells(Vector<T>& cells, int n) {
    if (cells.getSize() <= 0)
        cells.setSize(n);
    else
        cells.resize(n);
}

// cells[k] := text(k) for k < n, cells growing to n elements where they
// hold fewer, such that a failure to allocate leaves every cell as it was.
// A cell whose storage already holds its new text takes it in place, which
// allocates nothing and so cannot fail; only the others (the cells that
// growth adds among them) get copies made aside first, then moved in. A
// column set again with texts of about the same lengths costs what plain
// assignments cost.
template <typename Text>
void assignTexts(Vector<std::string>& cells, int n, Text text) {
    const int old = std::max(cells.getSize(), 0);
    const auto inPlace = [&](const std::string* at, int k) { return k < old && at[k].capacity() >= text(k).size(); };
    std::size_t aside = 0;
    for (int k = 0; k < n; ++k)
        if (!inPlace(cells.data(), k)) ++aside;
    std::vector<std::string> copies;
    if (aside > 0) {
        copies.reserve(aside);
        for (int k = 0; k < n; ++k)
            if (!inPlace(cells.data(), k)) copies.push_back(text(k));
    }
    // Growth moves the cells, which keeps their capacities.
    if (n > old) extendCells(cells, n);
    std::string* at = cells.data();
    if (aside == 0) {
        for (int k = 0; k < n; ++k) at[k] = text(k);
        return;
    }
    std::size_t next = 0;
    for (int k = 0; k < n; ++k) {
        if (inPlace(at, k))
            at[k] = text(k);
        else
            at[k] = std::move(copies[next++]);
    }
}

// Extracts numbers from texts with the stream's own rules. One stream serves
// every field: constructing a stream per field costs more than the parse.
// An extraction that fails for want of memory raises it: the stream would
// otherwise only set its bad bit, and the field would pass for no number.
class FieldParser {
public:
    // Numbers as a string stream reads them, "." marking a real.
    FieldParser() { in.exceptions(std::ios_base::badbit); }
    // Numbers as a stream with locale reads them, its decimal point marking
    // a real, so that text written under that locale reads back.
    explicit FieldParser(const std::locale& locale)
        : point(std::use_facet<std::numpunct<char>>(locale).decimal_point()) {
        in.imbue(locale);
        in.exceptions(std::ios_base::badbit);
    }

    // One T from the start of text (leading blanks skipped, trailing text
    // ignored); false when extraction fails.
    template <typename T>
    bool parse(const std::string& text, T& value) {
        in.clear();
        in.str(text);
        return static_cast<bool>(in >> value);
    }
    // Whether text starts with a T, as DataSet::isType decides it.
    template <typename T>
    bool isType(const std::string& text, T& value) {
        if constexpr (std::is_same<T, int>::value)
            if (text.find(point) != std::string::npos) return false;
        T read;
        if (!parse(text, read)) return false;
        value = read;
        return true;
    }
    // One T as extraction stores it: 0 for an empty or non-numeric text, the
    // largest value of T with the text's sign for one beyond T's range.
    template <typename T>
    T number(const std::string& text) {
        T value = T(0);
        parse(text, value);
        return value;
    }

private:
    std::istringstream in;
    char point = '.';
};

// Text of v as __ColumnKind<T>::write gives it to a stream in the state format
// describes, appended to out.
template <typename T>
void appendText(std::string& out, const T& v, const NumberFormat& format) {
    if constexpr (std::is_same<T, std::string>::value) {
        (void)format;
        out += v;
    } else {
        const std::size_t n = out.size();
        out.resize(n + kNumberTextSize);
        // Never short: the writer checked the precision and the buffer size
        // holds every text.
        const char* end = formatNumber(&out[n], &out[n] + kNumberTextSize, v, format);
        out.resize(end ? static_cast<std::size_t>(end - out.data()) : n);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Columns

DataSet::__Column::~__Column() = default;

// Each column lives in one Vector from its creation to its removal: data and
// getValues hand out that Vector and getValue its elements, so a cell moves
// only when its column grows (Vector::resize, geometric) or the table is
// replaced as a whole.
template <typename T>
struct DataSet::__TypedColumn : DataSet::__Column {
    Vector<T> values;

    int size() const { return values.getSize(); }

    const char* tag() const override { return __ColumnKind<T>::tag; }

    __Column* clone() const override { return new __TypedColumn<T>(*this); }
    void writeCell(std::ostream& os, int row) const override {
        if (row < size()) __ColumnKind<T>::write(os, values[row]);
    }
    bool appendCell(std::string& out, int row, const NumberFormat& format) const override {
        if (row >= size()) return false;
        appendText(out, values[row], format);
        return std::is_floating_point<T>::value;
    }
    int carriedCells() const override { return __ColumnKind<T>::carried ? std::max(size(), 0) : 0; }
    __Column* emptyLike() const override { return new __TypedColumn<T>(); }
    __Column* storageFor(int length) const override {
        if (length <= values.capacity()) return nullptr;
        std::unique_ptr<__TypedColumn<T>> storage(new __TypedColumn<T>());
        storage->values.resize(length);
        return storage.release();
    }
    // Cells i below first land within target (rows base + i below its
    // length); cells first to min(m, growing) - 1 land past its end; when
    // m > growing the cells from growing on all land on row base + growing,
    // within target, the last one staying.
    static int firstPast(const Vector<T>& cells, int base, int growing, int m) {
        return std::min(std::min(m, growing), std::max(0, std::max(cells.getSize(), 0) - base));
    }
    __Column* stage(__Column& target, __Column* storage, int base, int growing, int m) const override {
        if constexpr (std::is_nothrow_copy_assignable<T>::value) {
            (void)target;
            (void)storage;
            (void)base;
            (void)growing;
            (void)m;
            return nullptr;
        } else {
            Vector<T>& cells = static_cast<__TypedColumn<T>&>(target).values;
            const int grown = std::min(m, growing);
            const int first = firstPast(cells, base, growing, m);
            // Appended to itself, the column is read below base and written
            // from base on.
            T* room = storage ? static_cast<__TypedColumn<T>*>(storage)->values.data() : cells.data();
            std::copy(values.data() + first, values.data() + grown, room + base + first);
            const int within = first + (m > growing ? 1 : 0);
            if (within == 0) return nullptr;
            std::unique_ptr<__TypedColumn<T>> copies(new __TypedColumn<T>());
            copies->values.setSize(within);
            std::copy(values.data(), values.data() + first, copies->values.data());
            if (m > growing) copies->values[first] = values[m - 1];
            return copies.release();
        }
    }
    void unstage(__Column& target, int base, int growing, int m) const noexcept override {
        if constexpr (!std::is_nothrow_copy_assignable<T>::value) {
            Vector<T>& cells = static_cast<__TypedColumn<T>&>(target).values;
            const int first = firstPast(cells, base, growing, m);
            // Exchanged with empty ones, whose end releases the memory (an
            // assignment would keep it).
            for (int i = base + first; i < base + std::min(m, growing); ++i) T().swap(cells[i]);
        } else {
            (void)target;
            (void)base;
            (void)growing;
            (void)m;
        }
    }
    void carry(__Column& target, __Column* storage, __Column* copies, int base, int growing,
               int m) const noexcept override {
        Vector<T>& cells = static_cast<__TypedColumn<T>&>(target).values;
        const int old = std::max(cells.getSize(), 0);
        const int grown = std::min(m, growing);
        const int first = firstPast(cells, base, growing, m);
        const int length = std::max(old, base + grown);
        if (storage) {
            Vector<T>& fresh = static_cast<__TypedColumn<T>*>(storage)->values;
            std::move(cells.data(), cells.data() + old, fresh.data());
            cells.swap(fresh);
        } else if (length > old) {
            cells.resize(length);  // within the storage: moves nothing
        }
        // Rows between the column's end and the first row carried, when the
        // column was shorter than the table, are zero or empty (moved in: a
        // move cannot fail).
        if (length > old)
            for (int i = old; i < base; ++i) cells[i] = T();
        if constexpr (std::is_nothrow_copy_assignable<T>::value) {
            (void)copies;
            (void)first;
            // Appended to itself, the column is read below base and written
            // from base on: no cell is read after it was written.
            const T* from = values.data();
            std::copy(from, from + grown, cells.data() + base);
            if (m > growing) cells[base + growing] = from[m - 1];
        } else {
            // The cells past the end are in place already.
            if (copies == nullptr) return;
            T* from = static_cast<__TypedColumn<T>*>(copies)->values.data();
            std::move(from, from + first, cells.data() + base);
            if (m > growing) cells[base + growing] = std::move(from[first]);
        }
    }
    void copyCell(DataSet& target, const std::string& name, int fromRow, int toRow) const override {
        if constexpr (__ColumnKind<T>::carried) {
            if (fromRow < size()) {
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
    std::unordered_map<std::string, int> index(other.columnIndex);
    std::vector<std::string> names(other.columnNames);
    std::vector<std::string> tags(other.typeTags);
    rowCount = other.rowCount;
    columnNames.swap(names);
    typeTags.swap(tags);
    columns.swap(copies);
    columnIndex.swap(index);
    fieldSeparator = other.fieldSeparator;
}

void DataSet::clear() {
    columnNames.clear();
    typeTags.clear();
    columns.clear();
    columnIndex.clear();
    rowCount = 0;
}

void DataSet::swap(DataSet& other) {
    std::swap(rowCount, other.rowCount);
    columnNames.swap(other.columnNames);
    typeTags.swap(other.typeTags);
    columns.swap(other.columns);
    columnIndex.swap(other.columnIndex);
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

// Row by row, as setValue would store each cell, row i of other going to
// the row count r at that moment, a cell at or past its column's end
// growing the column and setting the row count to r + 1: a row grows the
// table while one of its cells lands past its column's end, and once a row
// does not, no later one does (the row count stays, and the cells only
// become fewer). So the first `growing` rows land on rows base, base + 1,
// ... and every later one on row base + growing. Worked out first, with
// everything allocated aside; then the cells are carried over column by
// column, which cannot fail.
void DataSet::append(const DataSet& other) {
    const int rows = other.rowCount;
    const int base = rowCount;
    // The columns of other with cells to carry: their count of cells
    // carried, their target's length (0 for a new column), and what carrying
    // them allocates.
    struct Transfer {
        const __Column* source;
        std::size_t j;
        __Column* target;  // null until made, for a new column
        int m, length;
        std::unique_ptr<__Column> fresh, storage, copies;
        // Whether stage began to put cells in the target's own storage.
        bool staging;
    };
    std::vector<Transfer> transfers;
    transfers.reserve(other.columns.size());
    for (std::size_t j = 0; j < other.columns.size(); ++j) {
        const int m = std::min(rows, other.columns[j]->carriedCells());
        if (m <= 0) continue;
        const int k = findColumn(other.columnNames[j]);
        // A cell bound for a column of another element type is refused
        // before anything changes.
        if (k >= 0 && columns[k]->tag() != other.columns[j]->tag())
            refuseElementType("void DataSet::append(const DataSet&)", other.columnNames[j]);
        __Column* target = k >= 0 ? columns[k].get() : nullptr;
        const int length = target ? target->carriedCells() : 0;
        transfers.push_back({other.columns[j].get(), j, target, m, length, nullptr, nullptr, nullptr, false});
    }
    // The rows that grow the table: from row 0, while some column's cells
    // land past its end (rows first to m - 1 of it). Mostly every column
    // ends within the table, and its cells land past its end from row 0.
    int growing = 0;
    bool longer = false;
    for (const Transfer& t : transfers) {
        if (t.length <= base) growing = std::max(growing, t.m);
        longer = longer || t.length > base;
    }
    if (longer) {
        // Each column's span of rows that would grow it: from the first
        // cell past its end to its last cell.
        std::vector<std::pair<int, int>> spans;
        for (const Transfer& t : transfers) spans.emplace_back(std::max(0, t.length - base), t.m);
        std::sort(spans.begin(), spans.end());
        for (const auto& span : spans) {
            if (span.first > growing) break;
            growing = std::max(growing, span.second);
        }
    }
    // setValue's limit: a column holds at most the largest int of cells.
    // The rows carried reach row base + growing at most.
    if (static_cast<long long>(base) + growing >= std::numeric_limits<int>::max())
        for (const Transfer& t : transfers)
            if (static_cast<long long>(base) + std::min(t.m - 1, growing) >= std::numeric_limits<int>::max())
                throwError<ValueError>("void DataSet::setValue(const string &, int, const T&)",
                                       "Row index out of range");

    // Everything that may fail, aside.
    std::vector<std::string> newNames, newTags;
    std::unordered_map<std::string, int> newIndex;
    try {
        for (Transfer& t : transfers) {
            if (t.target == nullptr) {
                t.fresh.reset(t.source->emptyLike());
                t.target = t.fresh.get();
                newNames.push_back(other.columnNames[t.j]);
                newTags.push_back(other.typeTags[t.j]);
                newIndex.emplace(other.columnNames[t.j], static_cast<int>(columns.size() + newNames.size() - 1));
            }
            t.storage.reset(t.target->storageFor(std::max(t.length, base + std::min(t.m, growing))));
            t.staging = !t.storage;
            t.copies.reset(t.source->stage(*t.target, t.storage.get(), base, growing, t.m));
        }
        if (!newNames.empty()) {
            roomForMore(columns, newNames.size());
            roomForMore(columnNames, newNames.size());
            roomForMore(typeTags, newNames.size());
            // With the room made, merging moves the entries in without
            // allocating.
            columnIndex.reserve(columnIndex.size() + newNames.size());
        }
    } catch (...) {
        // Cells staged past a column's end in its own storage are not seen,
        // but hold memory: released.
        for (const Transfer& t : transfers)
            if (t.staging) t.source->unstage(*t.target, base, growing, t.m);
        throw;
    }

    // Nothing below allocates or fails.
    for (Transfer& t : transfers) {
        t.source->carry(*t.target, t.storage.get(), t.copies.get(), base, growing, t.m);
        if (t.fresh) columns.push_back(std::move(t.fresh));
    }
    for (std::size_t n = 0; n < newNames.size(); ++n) {
        columnNames.push_back(std::move(newNames[n]));
        typeTags.push_back(std::move(newTags[n]));
    }
    columnIndex.merge(newIndex);
    rowCount = base + growing;
}

// ---------------------------------------------------------------------------
// Typed accessors

int DataSet::findColumn(const std::string& name) const {
    const auto found = columnIndex.find(name);
    return found == columnIndex.end() ? -1 : found->second;
}

template <typename T>
int DataSet::findTyped(const std::string& name, const char* where) const {
    const int k = findColumn(name);
    if (k >= 0 && columns[k]->tag() != __ColumnKind<T>::tag) refuseElementType(where, name);
    return k;
}

template <typename T>
DataSet::__TypedColumn<T>& DataSet::columnAt(int k) const {
    return *static_cast<__TypedColumn<T>*>(columns[k].get());
}

template <typename T>
DataSet::__TypedColumn<T>& DataSet::addColumn(const std::string& name) const {
    // Everything that may fail to allocate comes before the first change, so
    // the lists and the index stay in step.
    std::unique_ptr<__Column> c(new __TypedColumn<T>());
    __TypedColumn<T>& typed = *static_cast<__TypedColumn<T>*>(c.get());
    std::string nameCopy(name);
    std::string tag(__ColumnKind<T>::tag);
    roomForMore(columns, 1);
    roomForMore(columnNames, 1);
    roomForMore(typeTags, 1);
    columnIndex.emplace(name, static_cast<int>(columns.size()));
    columns.push_back(std::move(c));
    columnNames.push_back(std::move(nameCopy));
    typeTags.push_back(std::move(tag));
    return typed;
}

template <typename T>
DataSet::__TypedColumn<T>& DataSet::existingColumn(const std::string& name, const char* where) const {
    const int k = findTyped<T>(name, where);
    if (k < 0) throwError<NameError>(where, "Variable name not found");
    return columnAt<T>(k);
}

template <typename T>
Vector<T>& DataSet::data(const std::string& name) const {
    const int k = findTyped<T>(name, kWhereData);
    return (k < 0 ? addColumn<T>(name) : columnAt<T>(k)).values;
}

template <typename T>
const T& DataSet::getValue(const std::string& name, int row) const {
    static const char* const where = "const T& DataSet::getValue(const string &, int) const";
    const __TypedColumn<T>& c = existingColumn<T>(name, where);
    if (row < 0 || row >= c.size()) throwError<ValueError>(where, "Row index out of range");
    return c.values[row];
}

template <typename T>
const Vector<T>& DataSet::getValues(const std::string& name) const {
    return existingColumn<T>(name, kWhereGetValues).values;
}

template <typename T, typename Change>
void DataSet::changeColumn(const std::string& name, Change change) {
    const int k = findTyped<T>(name, kWhereData);
    if (k >= 0) {
        change(columnAt<T>(k).values);
        return;
    }
    Vector<T> cells;
    change(cells);
    addColumn<T>(name).values.swap(cells);
}

template <typename T>
void DataSet::setValue(const std::string& name, int row, const T& value) {
    static const char* const where = "void DataSet::setValue(const string &, int, const T&)";
    // A column holds at most the largest int of cells.
    if (row < 0 || row == std::numeric_limits<int>::max()) throwError<ValueError>(where, "Row index out of range");
    bool grew = false;
    changeColumn<T>(name, [&](Vector<T>& cells) {
        if (row < cells.getSize()) {
            cells[row] = value;
            return;
        }
        // value may live in this very column: copied before growth frees it,
        // and before anything changes.
        T v = value;
        storePastEnd(cells, row, std::move(v));
        grew = true;
    });
    if (grew) rowCount = row + 1;
}

// Both forms give what their setValue loops give: the first call, on the last
// row, grows the column once; the others store in place. Where copying a
// value may fail to allocate (strings), assignTexts keeps every cell as it
// was until nothing can fail any more.
template <typename T>
void DataSet::setValues(const std::string& name, const T& value) {
    const int n = rowCount;
    if (n <= 0) return;
    // value may be a cell of this very column.
    const T v = value;
    changeColumn<T>(name, [&](Vector<T>& cells) {
        if constexpr (std::is_nothrow_copy_assignable<T>::value) {
            if (n > cells.getSize()) extendCells(cells, n);
            std::fill(cells.data(), cells.data() + n, v);
        } else {
            assignTexts(cells, n, [&](int) -> const std::string& { return v; });
        }
    });
}

template <typename T>
void DataSet::setValues(const std::string& name, const Vector<T>& values) {
    const int n = values.getSize();
    if (n <= 0) return;
    bool grew = false;
    changeColumn<T>(name, [&](Vector<T>& cells) {
        // values may be this very column: storing it into itself changes nothing.
        if (&values == &cells) return;
        const bool longer = n > cells.getSize();
        if constexpr (std::is_nothrow_copy_assignable<T>::value) {
            if (longer) extendCells(cells, n);
            std::copy(values.data(), values.data() + n, cells.data());
        } else {
            assignTexts(cells, n, [&](int k) -> const std::string& { return values[k]; });
        }
        grew = longer;
    });
    if (grew) rowCount = n;
}

template <typename T>
void DataSet::crop(const std::string& name, const T& value) {
    const __TypedColumn<T>& key = existingColumn<T>(name, kWhereGetValues);
    std::vector<int> kept;
    const int limit = std::min(rowCount, key.size());
    for (int k = 0; k < limit; ++k)
        if (key.values[k] == value) kept.push_back(k);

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
    FieldParser parser;
    return parser.isType(text, value);
}

std::ostream& operator<<(std::ostream& os, const DataSet& table) {
    const std::size_t ncols = table.columns.size();
    if (ncols == 0) return os;
    const char sep = table.fieldSeparator;

    NumberFormat format;
    if (!streamNumberFormat(os, format)) {
        // A state the formatter does not reproduce: the stream formats.
        for (std::size_t j = 0; j < ncols; ++j) {
            if (j > 0) os << sep;
            os << table.columnNames[j];
        }
        os << '\n';
        for (int r = 0; r < table.rowCount; ++r) {
            for (std::size_t j = 0; j < ncols; ++j) {
                if (j > 0) os << sep;
                table.columns[j]->writeCell(os, r);
            }
            os << '\n';
        }
        return os << std::flush;
    }

    // Each real cell sets the show-point flag before it is written, so every
    // real is formatted with it; the flag is set on the stream as well once a
    // real has been written.
    format.showPoint = true;
    bool wroteReal = false;
    const std::size_t piece = std::size_t(1) << 14;
    std::string text;
    text.reserve(piece + 1024);
    for (std::size_t j = 0; j < ncols; ++j) {
        if (j > 0) text += sep;
        text += table.columnNames[j];
    }
    text += '\n';
    for (int r = 0; r < table.rowCount; ++r) {
        for (std::size_t j = 0; j < ncols; ++j) {
            if (j > 0) text += sep;
            if (table.columns[j]->appendCell(text, r, format)) wroteReal = true;
        }
        text += '\n';
        if (text.size() >= piece) {
            os.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (wroteReal) os.setf(std::ios_base::showpoint);
    return os << std::flush;
}

std::istream& operator>>(std::istream& is, DataSet& table) {
    const char sep = table.fieldSeparator;
    std::string line;
    std::vector<std::string> names;
    if (std::getline(is, line)) {
        names = splitFields(line, sep);
        for (std::string& n : names) DataSet::removeQuotes(n);
        // The first name, in header order, that appears again.
        std::unordered_map<std::string, int> count;
        count.reserve(names.size());
        for (const std::string& n : names) ++count[n];
        if (count.size() != names.size())
            for (const std::string& n : names)
                if (count[n] > 1)
                    throwError<FileFormatError>("std::istream& operator>>(std::istream&, DataSet&)",
                                                "Duplicate column name '" + n + "'");
    }
    // Read into a new table, swapped in once the input is read, so that a
    // failure on the way leaves the table as it was.
    DataSet fresh;
    fresh.fieldSeparator = sep;

    // The cells of the column of each header name, once a value created it:
    // one of the three, as that first value decided.
    struct Cells {
        Vector<int>* ints = nullptr;
        Vector<float>* floats = nullptr;
        Vector<std::string>* texts = nullptr;
    };
    std::vector<Cells> cellsOf(names.size());
    FieldParser parser(is.getloc());
    int lastRow = -1;

    for (int i = 0; std::getline(is, line); ++i) {
        std::vector<std::string> fields = splitFields(line, sep);
        // Surplus fields have no name to go under.
        const std::size_t nfields = std::min(fields.size(), names.size());
        // Every row is later than each column's last, so each value grows its
        // column, as setValue would.
        const auto store = [i](auto& cells, auto value) { storePastEnd(cells, i, std::move(value)); };
        for (std::size_t j = 0; j < nfields; ++j) {
            std::string& field = fields[j];
            Cells& c = cellsOf[j];
            if (c.ints) {
                store(*c.ints, parser.number<int>(field));
            } else if (c.floats) {
                store(*c.floats, parser.number<float>(field));
            } else if (c.texts) {
                DataSet::removeQuotes(field);
                store(*c.texts, std::move(field));
            } else {
                // The first value stored under a name decides the column's type.
                int iv;
                float fv;
                if (parser.isType<int>(field, iv)) {
                    c.ints = &fresh.addColumn<int>(names[j]).values;
                    store(*c.ints, iv);
                } else if (parser.isType<float>(field, fv)) {
                    c.floats = &fresh.addColumn<float>(names[j]).values;
                    store(*c.floats, fv);
                } else {
                    DataSet::removeQuotes(field);
                    c.texts = &fresh.addColumn<std::string>(names[j]).values;
                    store(*c.texts, std::move(field));
                }
            }
            lastRow = i;
        }
    }

    // A stream that stopped on an error of its own (a line that could not be
    // stored for want of memory among others) ended before the input did.
    if (is.bad()) return is;
    // The row count setValue would have left: the last row that stored a value.
    fresh.rowCount = lastRow + 1;
    table.swap(fresh);
    return is;
}

namespace {

const char* const kSaveWhere = "void DataSet::save(const string&, const bool) const";

// The refusal of a table's file that cannot be opened.
[[noreturn]] void refuseOutput(const std::string& path, const std::string& reason) {
    throwFileError<FileWriteError>(kSaveWhere, "Cannot open file for writing", path, reason);
}

}  // namespace

void DataSet::save(const std::string& path, const bool overwrite) const {
    if (!overwrite && OutputFile::targetExists(path)) throwFileError<FileWriteError>(kSaveWhere, "File exists", path);
    // Written beside the file and renamed over it once complete, so a failure
    // leaves an earlier file whole; numbers in the classic format.
    OutputFile out(path);
    if (!out.isOpen()) refuseOutput(path, out.reason());
    out.stream() << *this;
    if (!out.commit()) throwFileError<FileWriteError>(kSaveWhere, "Cannot write file", path, out.reason());
}

void DataSet::checkSaveTarget(const std::string& path) {
    const int error = OutputFile::openError(path);
    if (error != 0) refuseOutput(path, OutputFile::reasonOf(error));
}

namespace {

// Read-only stream buffer over text in memory.
class TextView : public std::streambuf {
public:
    explicit TextView(std::string& text) { setg(&text[0], &text[0], &text[0] + text.size()); }
};

}  // namespace

void DataSet::load(const std::string& path) {
    static const char* const where = "void DataSet::load(const string&)";
    // Read whole first: a file that opens but cannot be read (a folder) is
    // refused rather than read as an empty table.
    std::string text;
    {
        // Opening is the existence test: a file that cannot be opened for
        // reading does not exist for the table.
        InputFile in(path);
        if (!in.isOpen()) throwFileError<FileReadError>(where, "The file does not exist", path, in.reason());
        if (!in.readAll(text)) throwFileError<FileReadError>(where, "Cannot read file", path, in.reason());
    }
    TextView view(text);
    std::istream is(&view);
    is.imbue(std::locale::classic());
    // Reading from memory fails only for want of memory: raised, not left
    // as the stream's bad bit.
    is.exceptions(std::ios_base::badbit);
    // Read into a fresh table so a malformed file leaves this one unchanged.
    DataSet fresh;
    fresh.fieldSeparator = fieldSeparator;
    try {
        is >> fresh;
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
