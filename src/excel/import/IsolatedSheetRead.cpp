#include "IsolatedSheetRead.h"
#include "QuotedText.h"
#include "OdsRepeats.h"
#include "CellSink.h"
#include "SheetData.h"
#include "XlsxSheetXml.h"
#include "platform/ReaderProcess.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace velm::excel {

namespace {

// One record per sink call, in this machine's byte order: a kind byte, then the fields.
enum Kind : char {
    kSharedString = 'S',  // u32 length, UTF-8 bytes
    kSharedCell = 'R',    // i32 row, i32 column, u32 shared index
    kText = 'T',          // i32 row, i32 column, u32 length, UTF-16 units
    kUtf8Text = 'U',      // i32 row, i32 column, u32 length, UTF-8 bytes
    kNumber = 'N',        // i32 row, i32 column, double
    kDate = 'D',          // i32 row, i32 column, double: the day number
    kBool = 'B',          // i32 row, i32 column, u8
    kStatedRows = 'H',    // i32 rows the sheet says it spans
    kEnd = 'E',           // the sheet was read through
    kError = 'X',         // u32 length, UTF-16 units: the reader's message
};

// The child's sink: records gathered into large writes to the pipe. Each field is copied at a
// known size into a buffer of its own: a record is a few stores, not a call per field.
class RecordWriter : public CellSink {
public:
    explicit RecordWriter(int fd) : fd_(fd), buffer_(new char[kBufferBytes]), at_(buffer_.get()) {}

    void addSharedString(std::string_view utf8) override {
        at_ = put(room(1), kSharedString);
        putPayload(std::uint32_t(utf8.size()), utf8.data(), utf8.size());
    }
    void setSharedString(int row, int column, std::uint32_t index) override {
        at_ = put(putCell(room(kCellBytes + sizeof index), kSharedCell, row, column), index);
    }
    void setText(int row, int column, const QString& s) override {
        at_ = putCell(room(kCellBytes), kText, row, column);
        putText(s);
    }
    void setUtf8Text(int row, int column, std::string_view utf8) override {
        at_ = putCell(room(kCellBytes), kUtf8Text, row, column);
        putPayload(std::uint32_t(utf8.size()), utf8.data(), utf8.size());
    }
    void setNumber(int row, int column, double value) override {
        at_ = put(putCell(room(kCellBytes + sizeof value), kNumber, row, column), value);
    }
    void setDate(int row, int column, double day) override {
        at_ = put(putCell(room(kCellBytes + sizeof day), kDate, row, column), day);
    }
    void setBool(int row, int column, bool value) override {
        at_ = put(putCell(room(kCellBytes + 1), kBool, row, column), std::uint8_t(value));
    }
    void setStatedRows(int rows) override { at_ = put(put(room(1 + sizeof(std::int32_t)), kStatedRows), std::int32_t(rows)); }
    void end() {
        at_ = put(room(1), kEnd);
        flush();
    }
    void error(const QString& message) {
        at_ = put(room(1), kError);
        putText(message);
        flush();
    }

private:
    // Written out whenever it is full: large writes, few turns between the two processes.
    static constexpr std::size_t kBufferBytes = std::size_t(1) << 18;
    static constexpr std::size_t kCellBytes = 1 + 2 * sizeof(std::int32_t);  // kind, row, column

    template <typename T>
    static char* put(char* p, T value) {
        std::memcpy(p, &value, sizeof value);
        return p + sizeof value;
    }
    static char* putCell(char* p, Kind kind, int row, int column) {
        return put(put(put(p, kind), std::int32_t(row)), std::int32_t(column));
    }
    // Where `size` more bytes go; the buffer is written out first when they do not fit.
    char* room(std::size_t size) {
        if (std::size_t(buffer_.get() + kBufferBytes - at_) < size) flush();
        return at_;
    }
    // A length field, then `size` bytes; bytes longer than the buffer's room go straight out.
    void putPayload(std::uint32_t length, const char* data, std::size_t size) {
        at_ = put(room(sizeof length), length);
        if (std::size_t(buffer_.get() + kBufferBytes - at_) < size) {
            flush();
            if (size >= kBufferBytes) {
                writeOut(data, size);
                return;
            }
        }
        std::memcpy(at_, data, size);
        at_ += size;
    }
    void putText(const QString& s) {
        putPayload(std::uint32_t(s.size()), reinterpret_cast<const char*>(s.utf16()),
                   std::size_t(s.size()) * sizeof(char16_t));
    }
    void flush() {
        writeOut(buffer_.get(), std::size_t(at_ - buffer_.get()));
        at_ = buffer_.get();
    }
    void writeOut(const char* data, std::size_t size) {
        // Nobody to read: the parent has given up on this child.
        if (!WriteAll(fd_, data, size)) ::_exit(1);
    }

    int fd_;
    std::unique_ptr<char[]> buffer_;
    char* at_;
};

// The parent's side: takes the bytes as they arrive and replays every whole record.
class RecordReplay {
public:
    explicit RecordReplay(CellSink& sink) : sink_(sink) {}

    void take(const char* data, std::size_t size) {
        // The records are replayed where they arrived; only a record cut off at the end waits
        // for the rest of its bytes.
        std::string_view bytes(data, size);
        if (!pending_.empty()) {
            pending_.append(data, size);
            bytes = pending_;
        }
        std::size_t at = 0;
        while (!finished() && replayOne(bytes, at)) {
        }
        if (bytes.data() == pending_.data()) pending_.erase(0, at);
        else pending_.assign(bytes.substr(at));
        if (finished() && !pending_.empty()) throw std::runtime_error("программа чтения передала данные после конца листа");
    }

    bool sawEnd() const { return sawEnd_; }
    bool sawError() const { return sawError_; }
    const QString& error() const { return error_; }
    bool finished() const { return sawEnd_ || sawError_; }

private:
    // Replays the record at `at` and moves past it; false when it has not fully arrived.
    bool replayOne(std::string_view bytes, std::size_t& at) {
        Reader r{bytes, at};
        std::int32_t row = 0, column = 0;
        char kind = 0;
        if (!r.get(kind)) return false;
        switch (kind) {
        case kSharedString: {
            std::string_view bytes;
            if (!r.getBytes(bytes)) return false;
            at = r.at;
            sink_.addSharedString(bytes);
            return true;
        }
        case kSharedCell: {
            std::uint32_t index = 0;
            if (!r.get(row) || !r.get(column) || !r.get(index)) return false;
            at = r.at;
            sink_.setSharedString(row, column, index);
            return true;
        }
        case kText: {
            QString s;
            if (!r.get(row) || !r.get(column) || !r.getText(s)) return false;
            at = r.at;
            sink_.setText(row, column, s);
            return true;
        }
        case kUtf8Text: {
            std::string_view bytes;
            if (!r.get(row) || !r.get(column) || !r.getBytes(bytes)) return false;
            at = r.at;
            sink_.setUtf8Text(row, column, bytes);
            return true;
        }
        case kNumber: {
            double value = 0;
            if (!r.get(row) || !r.get(column) || !r.get(value)) return false;
            at = r.at;
            sink_.setNumber(row, column, value);
            return true;
        }
        case kDate: {
            double day = 0;
            if (!r.get(row) || !r.get(column) || !r.get(day)) return false;
            at = r.at;
            sink_.setDate(row, column, day);
            return true;
        }
        case kBool: {
            std::uint8_t value = 0;
            if (!r.get(row) || !r.get(column) || !r.get(value)) return false;
            at = r.at;
            sink_.setBool(row, column, value != 0);
            return true;
        }
        case kStatedRows: {
            std::int32_t rows = 0;
            if (!r.get(rows)) return false;
            at = r.at;
            if (rows > 0 && rows <= SheetData::kMaxRows) sink_.setStatedRows(rows);
            return true;
        }
        case kEnd:
            at = r.at;
            sawEnd_ = true;
            return true;
        case kError:
            if (!r.getText(error_)) return false;
            at = r.at;
            sawError_ = true;
            return true;
        default: throw std::runtime_error("программа чтения передала запись неизвестного вида");
        }
    }

    // A text the program does not take is refused before it has arrived, not gathered whole.
    static void refuseLongerThanACell(std::uint32_t size) {
        if (size > SheetData::kMaxCellTextBytes)
            throw SheetRefused(QStringLiteral("в нём есть текст длиннее %1 МБ").arg(SheetData::kMaxCellTextBytes >> 20));
    }

    // Reads fields of a record from `bytes` at `at`, each false when not all of it is there yet.
    struct Reader {
        std::string_view bytes;
        std::size_t at;
        template <typename T>
        bool get(T& value) {
            if (bytes.size() - at < sizeof value) return false;
            std::memcpy(&value, bytes.data() + at, sizeof value);
            at += sizeof value;
            return true;
        }
        bool getBytes(std::string_view& out) {
            std::uint32_t size = 0;
            if (!get(size)) return false;
            refuseLongerThanACell(size);
            if (bytes.size() - at < size) return false;
            out = std::string_view(bytes.data() + at, size);
            at += size;
            return true;
        }
        bool getText(QString& out) {
            std::uint32_t units = 0;
            if (!get(units)) return false;
            refuseLongerThanACell(units);
            if ((bytes.size() - at) / sizeof(char16_t) < units) return false;
            out = QString(qsizetype(units), Qt::Uninitialized);
            std::memcpy(out.data(), bytes.data() + at, std::size_t(units) * sizeof(char16_t));
            at += std::size_t(units) * sizeof(char16_t);
            return true;
        }
    };

    CellSink& sink_;
    std::string pending_;
    bool sawEnd_ = false;
    bool sawError_ = false;
    QString error_;
};

// A sheet in memory as the replay's sink, keeping the part of it asked for: a cell of a row past
// the part's rows ends the read (ReadEnough), or is only counted (SheetPart::countRest); so is a row
// past the one whose cells reached the part's bytes.
class SheetDataSink : public CellSink {
public:
    SheetDataSink(SheetData& sheet, SheetPart part)
        : sheet_(sheet), rows_(part.rows > 0 ? part.rows : SheetData::kMaxRows), keptRows_(rows_),
          columns_(part.columns > 0 ? part.columns : SheetData::kMaxColumns), countRest_(part.countRest),
          shownDates_(part.shownDates), cutTexts_(part.cutTexts), mostBytes_(part.mostBytes) {}
    void addSharedString(std::string_view s) override {
        if (!cutTexts_) {
            sheet_.addSharedString(s);
            return;
        }
        const QByteArray cut = cutUtf8(s).toUtf8();
        sheet_.addSharedString(std::string_view(cut.constData(), std::size_t(cut.size())));
        bytes_ += std::size_t(cut.size());
    }
    void setSharedString(int row, int column, std::uint32_t index) override {
        if (keeps(row, column, 0)) sheet_.setSharedString(row, column, index);
    }
    void setText(int row, int column, const QString& s) override {
        if (!cutTexts_) {
            if (keeps(row, column, std::size_t(s.size()) * sizeof(QChar))) sheet_.setText(row, column, s);
            return;
        }
        const QString cut = CutForLine(s);
        if (keeps(row, column, std::size_t(cut.size()) * sizeof(QChar))) sheet_.setText(row, column, cut);
    }
    void setUtf8Text(int row, int column, std::string_view utf8) override {
        if (!cutTexts_) {
            if (keeps(row, column, utf8.size())) sheet_.setUtf8Text(row, column, utf8);
            return;
        }
        const QString cut = cutUtf8(utf8);
        if (keeps(row, column, std::size_t(cut.size()) * sizeof(QChar))) sheet_.setText(row, column, cut);
    }
    void setNumber(int row, int column, double value) override {
        if (keeps(row, column, 0)) sheet_.setNumber(row, column, value);
    }
    void setDate(int row, int column, double day) override {
        if (!keeps(row, column, 0)) return;
        if (shownDates_) sheet_.setText(row, column, DayNumberText(day));
        else sheet_.setNumber(row, column, day);
    }
    void setBool(int row, int column, bool value) override {
        if (keeps(row, column, 0)) sheet_.setBool(row, column, value);
    }

    // Thrown (not a std::exception) once a row past the part arrives.
    struct ReadEnough {};

private:
    // A text as CutForLine cuts it, made of no more of its bytes than the cut can show: a cell
    // of a megabyte is not decoded whole to keep a hundred characters of it.
    static QString cutUtf8(std::string_view utf8) {
        constexpr std::size_t kMostBytes = std::size_t(kQuotedChars + 1) * 4;
        return CutForLine(QString::fromUtf8(utf8.data(), qsizetype(std::min(utf8.size(), kMostBytes))));
    }

    // Whether the cell is kept; `textBytes` what its text adds to the part's bytes.
    bool keeps(int row, int column, std::size_t textBytes) {
        if (row >= rows_ && rows_ < SheetData::kMaxRows) {
            sheet_.extendRows(keptRows_);
            if (!countRest_) throw ReadEnough{};
            sheet_.countRowsUpTo(row + 1);
            return false;
        }
        if (row >= keptRows_) {
            sheet_.countRowsUpTo(row + 1);
            return false;
        }
        if (column >= columns_) {
            sheet_.extendRows(row + 1);  // not kept, but the row is there all the same
            return false;
        }
        if (mostBytes_ > 0) {
            bytes_ += kCellBytes + textBytes;
            if (bytes_ > mostBytes_) keptRows_ = std::min(keptRows_, row + 1);
        }
        return true;
    }

    // What a kept cell takes in the sheet besides its text.
    static constexpr std::size_t kCellBytes = 16;
    SheetData& sheet_;
    int rows_, keptRows_, columns_;
    bool countRest_;
    bool shownDates_;
    bool cutTexts_;
    std::size_t mostBytes_;
    std::size_t bytes_ = 0;
};

SheetData readWhole(const std::string& kind, const QString& path, const std::atomic<bool>* cancel = nullptr,
                    SheetPart part = {}) {
    SheetData sheet;
    SheetDataSink sink(sheet, part);
    try {
        ReadSheetIsolated(ReaderProgram(), kind, path, sink, cancel);
    } catch (const SheetDataSink::ReadEnough&) {
        // The rows asked for are there; the reader has been stopped.
    }
    return sheet;
}

}  // namespace

void ServeSheetRead(int fd, const std::function<void(CellSink&)>& read) {
    RecordWriter out(fd);
    try {
        read(out);
    } catch (const WorkbookError& e) {
        out.error(e.text);
        return;
    }
    out.end();
}

int ServeWorkbookKind(const std::string& kind, const QString& path, int fd) {
    void (*read)(const QString&, CellSink&) = nullptr;
    if (kind == "xlsx") read = ReadXlsxInProcess;
    else if (kind == "xls") read = ReadXlsInProcess;
    else if (kind == "ods") read = [](const QString& p, CellSink& sink) { CheckOdsRepeats(p, &sink); };
    else return -1;
    ServeSheetRead(fd, [&](CellSink& sink) { read(path, sink); });
    return 0;
}

void ReadXlsxInto(const QString& path, CellSink& sink, const std::atomic<bool>* cancel) {
    ReadSheetIsolated(ReaderProgram(), "xlsx", path, sink, cancel);
}
SheetData ReadXlsxFile(const QString& path) { return readWhole("xlsx", path); }
SheetData ReadXlsFile(const QString& path) { return readWhole("xls", path); }
SheetData ReadSheetPart(const std::string& kind, const QString& path, const std::atomic<bool>* cancel, SheetPart part) {
    return readWhole(kind, path, cancel, part);
}

SheetData CheckOdsIsolated(const QString& path, const std::atomic<bool>* cancel) {
    SheetData written;
    SheetDataSink sink(written, {});
    ReadSheetIsolated(ReaderProgram(), "ods", path, sink, cancel);
    return written;
}

void ReadSheetIsolated(const std::string& program, const std::string& kind, const QString& path, CellSink& sink,
                       const std::atomic<bool>* cancel) {
    if (!QFileInfo(path).isFile()) throw WorkbookError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
    RecordReplay replay(sink);
    ChildEnd end;
    try {
        end = RunReaderProcess(program, {kind, std::string(QFile::encodeName(path).constData())},
                               [&](const char* data, std::size_t size) { replay.take(data, size); },
                               kSheetReaderTimeLimitSeconds, cancel);
    } catch (const WorkbookError&) {
        throw;
    } catch (const SheetRefused& e) {
        throw SheetRefusedError(path, e.text);
    } catch (const std::system_error& e) {
        throw WorkbookError(QStringLiteral("Не удалось начать чтение файла \"%1\" (%2).")
                                .arg(path, QString::fromStdString(CannotStartReader(program, e))));
    } catch (const std::bad_alloc&) {
        // The cells sent did not fit this program's memory: the file may be sound.
        throw WorkbookError(QStringLiteral("Файл \"%1\" не прочитан: для его листа не хватило памяти программы.").arg(path));
    } catch (const std::exception& e) {
        // The sink stopped the read (a stop, a cancel), or the records made no sense.
        throw XlsxDamaged(path, QString::fromLocal8Bit(e.what()));
    }
    if (replay.sawError()) throw WorkbookError(replay.error());
    if (cancel && cancel->load() && !end.clean)
        throw WorkbookError(QStringLiteral("Чтение файла \"%1\" отменено.").arg(path));
    if (!end.clean) throw XlsxDamaged(path, QString::fromStdString(end.reason));
    if (!replay.sawEnd()) throw XlsxDamaged(path, QStringLiteral("программа чтения остановилась, не дочитав лист"));
}

}  // namespace velm::excel
