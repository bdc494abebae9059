#ifndef SHAPEKIT_ANALYSIS_DATASET_H
#define SHAPEKIT_ANALYSIS_DATASET_H

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "linalg/vecmatvector.h"

// Table of named, typed columns sharing one row count and one field separator.
//
// A column holds int, long, float, double, long double or std::string values;
// its element type is fixed by the first typed access that creates it, and
// every later access must use the same type (TypeError otherwise). The row
// count follows the last growth of any column, so a column may be shorter than
// the row count when rows were set for other columns only; the writer, append
// and crop treat the missing cells as absent.
//
// A table owns its columns: copies never share storage.
//
// Columns are found by name through an index. Each column is one Vector from
// its creation on, growing geometrically (amortised constant time per row): a
// reference or pointer that data, getValues or getValue gives stays valid and
// names the same cell until that column grows or the table is replaced as a
// whole (clear, swap, crop, assignment, reading). No other call moves a
// column's cells.
struct NumberFormat;

class DataSet {
public:
    // No columns, 0 rows, tab separator.
    DataSet();
    // A new table filled by load(path).
    explicit DataSet(const std::string& path);
    DataSet(const DataSet& other);
    DataSet& operator=(const DataSet& other);
    ~DataSet();

    // Takes the row count, names, types, copies of the columns and the
    // separator of other; assigning a table to itself changes nothing.
    void assign(const DataSet& other);
    // Removes every column and sets the row count to 0; the separator stays.
    void clear();
    // Exchanges everything with other, without copying columns.
    void swap(DataSet& other);

    // Two elements: the row count, then the number of columns.
    Vector<int> size() const;
    int numRows() const { return rowCount; }
    // Column names in column order.
    const std::vector<std::string>& variableNames() const { return columnNames; }
    // The C conversions of the columns concatenated in column order ("%d",
    // "%ld", "%f", "%lf", "%s"; a long double column adds nothing).
    std::string columnTypes() const;

    void setFieldSeparator(const char& separator) { fieldSeparator = separator; }
    const char& getFieldSeparator() const { return fieldSeparator; }

    // Appends the rows of other below this table's rows, column by name. Columns
    // only other has are created; long double columns are not carried over.
    // The row count of other is read once, so a table can be appended to itself.
    // A cell of other bound for a column of this table of another element type
    // raises TypeError, one bound for the row of the largest int ValueError
    // (as setValue raises it), and a failure to allocate passes on; a failure
    // of any kind leaves the table as it was, every cell where it was.
    void append(const DataSet& other);

    // The column called name, created empty when absent (the row count does not
    // change). A column of another element type raises TypeError.
    template <typename T>
    Vector<T>& data(const std::string& name) const;
    // Element row of the column called name. An absent name raises NameError, a
    // row the column does not hold ValueError, another element type TypeError.
    // The reference is to the cell in the column that data gives.
    template <typename T>
    const T& getValue(const std::string& name, int row) const;
    // The column called name; an absent name raises NameError, another element
    // type TypeError. The table is unchanged either way.
    template <typename T>
    const Vector<T>& getValues(const std::string& name) const;
    // Stores value at row of the column called name, creating the column when
    // absent. A row past the column's end grows it to row + 1 elements (new
    // elements are zero or empty strings) and sets the row count to row + 1.
    // A negative row raises ValueError, and so does the largest int, as a
    // column holds at most that many cells. A failure leaves the table as it
    // was.
    template <typename T>
    void setValue(const std::string& name, int row, const T& value);
    // setValue(name, r, value) for r from numRows() - 1 down to 0; nothing for
    // a table of 0 rows. A failure leaves the table as it was.
    template <typename T>
    void setValues(const std::string& name, const T& value);
    // setValue(name, k, values[k]) for k from the last index down to 0; nothing
    // for an empty vector. A failure leaves the table as it was.
    template <typename T>
    void setValues(const std::string& name, const Vector<T>& values);
    // Keeps the rows whose value in column name equals value, in their order.
    // long double columns are dropped and the separator becomes tab; with no
    // matching row the table ends empty. Not provided for long double keys.
    template <typename T>
    void crop(const std::string& name, const T& value);

    // Writes the table as text (see operator<<) in the classic number format,
    // to a temporary renamed over the file once complete (support/outputfile.h),
    // so that a failure leaves an earlier file whole. An existing file with
    // overwrite false raises FileWriteError "File exists"; a file that cannot
    // be opened raises FileWriteError "Cannot open file for writing", one that
    // cannot be written "Cannot write file". Every error carries the path as
    // its file name and the system's reason where it gave one.
    void save(const std::string& path, const bool overwrite) const;
    // Raises the FileWriteError "Cannot open file for writing" that
    // save(path, ...) would raise because its file cannot be opened (a
    // folder under the name, a file that may not be written, a missing or
    // closed folder), told without writing anything or leaving anything
    // behind (OutputFile::openError).
    static void checkSaveTarget(const std::string& path);
    // Replaces the contents with the table read from path (see operator>>) in
    // the classic number format. A path that cannot be opened raises
    // FileReadError "The file does not exist", one that opens but cannot be
    // read (a folder) "Cannot read file", both with the path and the system's
    // reason; the table is then unchanged.
    void load(const std::string& path);

    // Removes one pair of surrounding double quotes, when text has at least two
    // characters and starts and ends with one.
    static void removeQuotes(std::string& text);
    // Whether text starts with a T in stream syntax (leading blanks skipped,
    // trailing text ignored); stores it in value. For int a text holding a '.'
    // anywhere is refused. Provided for int and float.
    template <typename T>
    static bool isType(const std::string& text, T& value);

private:
    // Type-erased owning column of one element type.
    struct __Column {
        virtual ~__Column();
        // The tag of the element type, the very pointer its kind holds: every
        // typed access checks it, and comparing pointers costs less than
        // comparing the stored texts.
        virtual const char* tag() const = 0;
        // A copy of the cells (never handed out).
        virtual __Column* clone() const = 0;
        // Writes cell row in the text form; nothing when row is past the end.
        virtual void writeCell(std::ostream& os, int row) const = 0;
        // Appends the text writeCell gives to a stream that format describes
        // after its show-point flag is set; nothing when row is past the end.
        // Whether a real number was written.
        virtual bool appendCell(std::string& out, int row, const NumberFormat& format) const = 0;
        // How many cells append would carry over from this column: its
        // length, none for the element types that append and crop skip.
        virtual int carriedCells() const = 0;
        // target.setValue(name, toRow, this[fromRow]) for the element types
        // that append and crop carry over; nothing past the column's end.
        virtual void copyCell(DataSet& target, const std::string& name, int fromRow,
                              int toRow) const = 0;
        // What append does, before the table changes, to carry cells 0 to
        // m - 1 of a column into a column of the same element type, cell i
        // to row base + min(i, growing) (see append):
        // A new empty column of this element type.
        virtual __Column* emptyLike() const = 0;
        // New storage for length cells of this column, as resize would make
        // it, when this column's own cannot hold them; null when it can.
        virtual __Column* storageFor(int length) const = 0;
        // Of a source column whose cells may fail to copy (strings): copies
        // the cells that land past target's end into the storage they will
        // have (storage when given, else target's own past its end, where
        // no one sees them), and returns copies of those that land within
        // it (null when none do). Nothing for the other element types.
        virtual __Column* stage(__Column& target, __Column* storage, int base, int growing, int m) const = 0;
        // Undoes what stage put in target's own storage, when a later step
        // failed: those cells become empty again, their memory released.
        virtual void unstage(__Column& target, int base, int growing, int m) const noexcept = 0;
        // Then, from a source column, carries the cells into target, its
        // cells moved first into storage when given. Allocates nothing, so
        // cannot fail.
        virtual void carry(__Column& target, __Column* storage, __Column* copies, int base, int growing,
                           int m) const noexcept = 0;
    };
    template <typename T>
    struct __TypedColumn;

    // Index of the column called name, or -1.
    int findColumn(const std::string& name) const;
    // Index of the column called name, checked to hold T; -1 when absent.
    template <typename T>
    int findTyped(const std::string& name, const char* where) const;
    template <typename T>
    __TypedColumn<T>& columnAt(int k) const;
    // The column called name, which must exist (NameError when absent,
    // TypeError for another element type, with where as the call).
    template <typename T>
    __TypedColumn<T>& existingColumn(const std::string& name, const char* where) const;
    // A new empty column of T after the others; name must be absent.
    template <typename T>
    __TypedColumn<T>& addColumn(const std::string& name) const;
    // Calls change(cells) on the cells of the column called name; when the
    // name is absent, on new cells that join the table as a new column once
    // change has returned, so that a failure adds no column. TypeError for
    // another element type, raised as data raises it.
    template <typename T, typename Change>
    void changeColumn(const std::string& name, Change change);

    friend std::ostream& operator<<(std::ostream& os, const DataSet& table);
    friend std::istream& operator>>(std::istream& is, DataSet& table);

    int rowCount;
    // data<T> is const yet may add a column: the column lists are mutable.
    mutable std::vector<std::string> columnNames;
    mutable std::vector<std::string> typeTags;
    mutable std::vector<std::unique_ptr<__Column>> columns;
    // Column name -> index in the lists above.
    mutable std::unordered_map<std::string, int> columnIndex;
    char fieldSeparator;
};

// Header line of the names, then one line per row, cells separated by the
// table's separator, every line ended by '\n'; the stream is flushed once at
// the end. Strings are written unchanged, integers in decimal, float, double
// and long double with the stream's precision and the show-point flag (set and
// left set). A cell a column does not hold is empty. A table without columns
// writes nothing. The text is the stream's own, in its locale; rows are
// formatted in memory and written in large pieces when the stream's state
// allows it (the classic locale among other things).
std::ostream& operator<<(std::ostream& os, const DataSet& table);
// Replaces the table with the one read from is, using the table's separator.
// The header gives the names (surrounding double quotes removed); the first
// value read for a column decides its type (int, else float, else string);
// later values are read as that type, as extraction stores them: 0 when
// unreadable, the type's largest value with the sign when beyond its range.
// Numbers are read in the stream's locale, a text holding its decimal point
// being no int. Fields beyond the header's names are ignored; an empty line is
// a row without values. A repeated header name raises FileFormatError; the
// table changes only once the whole input has been read, so that any error
// (the stream raising among others) leaves it as it was: a stream that stops
// on an error without raising it (its bad bit set, by a failed allocation
// among others) leaves the table as it was too, the bad bit telling.
std::istream& operator>>(std::istream& is, DataSet& table);

#endif
