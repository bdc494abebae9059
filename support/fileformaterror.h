#ifndef SHAPEKIT_SUPPORT_FILEFORMATERROR_H
#define SHAPEKIT_SUPPORT_FILEFORMATERROR_H

#include <memory>
#include <string>

#include "support/fileerror.h"

// Unrecognised or malformed file content.
//
// Besides the file name it may tell where the content went wrong: the byte
// offset in the input at which the reader stopped, which the readers set
// when they know it, and the line of that place, the text found there and a
// remark on the layout, which the loader of a file works out from the
// offset once the error is raised. None of them appears in the printed form.
class FileFormatError : public FileError {
public:
    FileFormatError();
    FileFormatError(const FileFormatError& e);
    FileFormatError& operator=(const FileFormatError& e) = default;
    ~FileFormatError() override;

    // The offset from the start of the input of the field the reader could
    // not use, or of the end of the input when it ended too soon; -1 when not
    // known.
    void setOffset(long long offset);
    long long getOffset() const;
    // The line of that place, counted from 1; 0 when not known.
    void setLine(long long line);
    long long getLine() const;
    // The text of the field found there; empty when there is none (the input
    // ended).
    void setText(const std::string& text);
    const std::string& getText() const;
    // A remark that explains the error (a line that ended before a vertex's
    // coordinates did, a number outside the type's range, a file without a
    // field); empty when there is none. A loader keeps a remark set before
    // it locates the error.
    void setRemark(const std::string& remark);
    const std::string& getRemark() const;

    // What the loader of a file kept of the place where the refusal was
    // raised, for its report, shared by the refusal and its copies: a class
    // that catches a kind's refusal, moves on and throws it again gets the
    // report of the place where it was raised, whatever was refused since.
    // Every refusal that leaves a load carries one, so that another load it
    // passes through (a class that loads a file of its own in its read, or
    // throws a refusal kept from an earlier load) leaves its report as its
    // own load gave it, whatever the two paths. The loader sets it; null
    // when no load raised or passed the refusal.
    class Origin {
    public:
        virtual ~Origin();
    };
    void setOrigin(std::shared_ptr<const Origin> origin);
    const std::shared_ptr<const Origin>& getOrigin() const;

    // Raises a FileFormatError with these where and what texts at offset
    // (-1: not known), and the remark given.
    [[noreturn]] static void raiseAt(const std::string& where, const std::string& what, long long offset,
                                     const std::string& remark = std::string());

private:
    long long offset = -1;
    long long line = 0;
    std::string text;
    std::string remark;
    std::shared_ptr<const Origin> origin;
};

#endif
