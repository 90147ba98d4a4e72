#pragma once
#include <QString>
#include <QVariant>
#include <vector>

namespace velm::excel {

// The data rows of an export, read by the export worker. A source is prepared on the interface
// thread and used only on the worker afterwards: open() runs on the worker.
// value() gives a number (double or integer: written as a number in the column's format), a
// text, or null (an empty cell).
class ExportRowSource {
public:
    virtual ~ExportRowSource() = default;
    // Prepares the read; false with the reason in error() when it cannot be had.
    virtual bool open() = 0;
    virtual QString error() const { return {}; }
    virtual int rowCount() const = 0;
    // Makes the 0-based row current.
    virtual void seek(int row) = 0;
    virtual bool atEnd() const = 0;
    virtual void next() = 0;
    virtual QVariant value(int column) const = 0;
};

// Rows taken into memory beforehand (grids whose values live in the page's arrays).
class MemoryRowSource : public ExportRowSource {
public:
    explicit MemoryRowSource(std::vector<std::vector<QVariant>> rows) : rows_(std::move(rows)) {}
    bool open() override { return true; }
    int rowCount() const override { return int(rows_.size()); }
    void seek(int row) override { pos_ = row; }
    bool atEnd() const override { return pos_ >= int(rows_.size()); }
    void next() override { ++pos_; }
    QVariant value(int column) const override {
        const auto& r = rows_[size_t(pos_)];
        return column < int(r.size()) ? r[size_t(column)] : QVariant();
    }

private:
    std::vector<std::vector<QVariant>> rows_;
    int pos_ = 0;
};

}  // namespace velm::excel
