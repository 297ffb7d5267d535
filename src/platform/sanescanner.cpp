/*
 * Wraps the SANE library to list scanners, read a device's mode, resolution and source choices,
 * and scan one page into a QImage. Each public call holds one process-wide mutex for its whole run
 * and starts SANE through ensureInit on first use, so calls never overlap. A scoped Handle opens
 * the device, finds options by name and reads or writes their values. scanPage sets the options
 * through it, then runs sane_start and sane_read per frame, keeping one frame or three colour
 * frames until the last one, and toImage turns the bytes into an image using the last frame's
 * parameters.
 */
#include "platform/sanescanner.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <cstring>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace Sane {
namespace {

// A function-local static, so the mutex is built on first use. Every public entry point locks it
// for the whole call, which also guards s_initialised.
QMutex &lock() {
    static QMutex m;
    return m;
}

// Set once sane_init succeeds and never reset here; it is read and written only while lock() is
// held.
bool s_initialised = false;

// Returns true at once after the first success. A failure leaves the flag false, so the next call
// tries sane_init again, and *error is filled only when a pointer is given. The version
// out-parameter is needed by sane_init but not used.
bool ensureInit(QString *error) {
    if (s_initialised)
        return true;
    SANE_Int version = 0;
    const SANE_Status st = sane_init(&version, nullptr);
    if (st != SANE_STATUS_GOOD) {
        if (error)
            *error = QStringLiteral("Die Scanner-Schnittstelle (SANE) konnte nicht gestartet werden: %1")
                         .arg(QString::fromUtf8(sane_strstatus(st)));
        return false;
    }
    s_initialised = true;
    return true;
}

QString statusText(SANE_Status st) {
    return QString::fromUtf8(sane_strstatus(st));
}

// An open device, closed when it goes out of scope.
struct Handle {
    // Null means no open device, and the destructor closes the handle only then.
    SANE_Handle h = nullptr;
    ~Handle() {
        if (h)
            sane_close(h);
    }
    // On failure h goes back to null, so the destructor never closes a handle that was not opened.
    bool open(const QString &device, QString *error) {
        const SANE_Status st = sane_open(device.toUtf8().constData(), &h);
        if (st != SANE_STATUS_GOOD) {
            h = nullptr;
            *error = QStringLiteral("Der Scanner %1 kann nicht geöffnet werden: %2").arg(device, statusText(st));
            return false;
        }
        return true;
    }
    // By SANE convention, option 0 holds the number of options, option 0 included, so the search
    // runs over 1..count-1. Returns the first currently active option with that name, or -1, and
    // the getters and setters treat -1 as no option through descriptor().
    int option(const char *name) const {
        SANE_Int count = 0;
        if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return -1;
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
            if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
                return i;
        }
        return -1;
    }
    // Index 0 and -1 both give null, so a missing option makes every getter return its empty value
    // and every setter return false.
    const SANE_Option_Descriptor *descriptor(int i) const { return i > 0 ? sane_get_option_descriptor(h, i) : nullptr; }
    QString stringValue(int i) const {
        const SANE_Option_Descriptor *d = descriptor(i);
        if (!d || d->type != SANE_TYPE_STRING)
            return {};
        // One byte more than the option size, so the text stays terminated even when the backend
        // fills all d->size bytes.
        QByteArray buf(d->size + 1, '\0');
        if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
            return {};
        return QString::fromUtf8(buf.constData());
    }
    int intValue(int i) const {
        const SANE_Option_Descriptor *d = descriptor(i);
        if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < int(sizeof(SANE_Word)))
            return 0;
        SANE_Word w = 0;
        if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
            return 0;
        // Fixed-point values are rounded by adding 0.5 before truncation, e.g. 299.6 dpi gives
        // 300.
        return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(w) + 0.5) : int(w);
    }
    bool setString(int i, const QString &value) {
        const SANE_Option_Descriptor *d = descriptor(i);
        if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap))
            return false;
        QByteArray buf = value.toUtf8();
        // The value and its terminator must fit in d->size, so a longer value is refused rather
        // than cut. For example, a size of 32 allows at most 31 bytes of UTF-8. The zero fill
        // below pads the buffer to the full size SANE reads.
        if (buf.size() >= d->size)
            return false;
        buf.resize(d->size, '\0');
        return sane_control_option(h, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
    }
    bool setInt(int i, int value) {
        const SANE_Option_Descriptor *d = descriptor(i);
        if (!d || !SANE_OPTION_IS_SETTABLE(d->cap))
            return false;
        // When the option spans several words, e.g. size 8 for an x and a y resolution, every word
        // gets the same value.
        SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(value);
        if (d->size > int(sizeof(SANE_Word))) {
            // A resolution per axis: the same value for both.
            QList<SANE_Word> words(d->size / int(sizeof(SANE_Word)), w);
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, words.data(), nullptr) == SANE_STATUS_GOOD;
        }
        return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
    }
};

// Empty unless the option is limited to a string list. SANE ends that list with a null pointer.
QStringList stringList(const SANE_Option_Descriptor *d) {
    QStringList out;
    if (d && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
            out << QString::fromUtf8(*s);
    return out;
}

// A word list stores its length in element 0, followed by that many values. A range offers only
// the usual dpi values inside min..max; for a range of 50..600 that is 75, 100, 150, 200, 300 and
// 600.
QList<int> resolutionList(const SANE_Option_Descriptor *d) {
    QList<int> out;
    if (!d)
        return out;
    const auto unfix = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(w) + 0.5) : int(w); };
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word *list = d->constraint.word_list;
        for (int i = 1; i <= list[0]; ++i)
            out << unfix(list[i]);
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const int lo = unfix(d->constraint.range->min), hi = unfix(d->constraint.range->max);
        for (int dpi : {75, 100, 150, 200, 300, 600, 1200})
            if (dpi >= lo && dpi <= hi)
                out << dpi;
    }
    return out;
}

// Turns the bytes of one frame set into an image.
QImage toImage(const SANE_Parameters &p, const QList<QByteArray> &frames, bool separate, QString *error) {
    const int width = p.pixels_per_line;
    const int bpl = p.bytes_per_line;
    if (width <= 0 || bpl <= 0 || frames.isEmpty()) {
        *error = QStringLiteral("Der Scanner hat kein Bild geliefert.");
        return {};
    }
    // Takes the announced line count, or else the count derived from the first frame's size. It is
    // then capped by each frame's number of complete lines, so no row is read past a frame's end.
    // Example: lines -1, bpl 300 and a 90000-byte frame give 300 lines.
    int lines = p.lines > 0 ? p.lines : int(frames.first().size() / bpl);
    for (const QByteArray &f : frames)
        lines = std::min(lines, int(f.size() / bpl));
    if (lines <= 0) {
        *error = QStringLiteral("Der Scanner hat kein Bild geliefert.");
        return {};
    }
    // The index counts samples, not bytes. A 16-bit sample is copied with memcpy in host byte
    // order and reduced to its high byte; an 8-bit sample is returned as it is. The lambda runs
    // only after the depth check below.
    const auto sample = [&p](const uchar *row, int index) -> uchar {
        if (p.depth == 16) {
            quint16 v;
            std::memcpy(&v, row + 2 * index, 2);
            return uchar(v >> 8);
        }
        return row[index];
    };
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
        *error = QStringLiteral("Diese Farbtiefe des Scanners (%1 Bit) wird nicht unterstützt.").arg(p.depth);
        return {};
    }
    // One gray frame. At depth 1 each byte holds eight pixels, most significant bit first, and a
    // set bit becomes black, so byte 0x80 gives a black first pixel and seven white ones.
    if (!separate && p.format == SANE_FRAME_GRAY) {
        QImage img(width, lines, QImage::Format_Grayscale8);
        for (int y = 0; y < lines; ++y) {
            const auto *src = reinterpret_cast<const uchar *>(frames.first().constData()) + qsizetype(y) * bpl;
            uchar *dst = img.scanLine(y);
            for (int x = 0; x < width; ++x)
                dst[x] = p.depth == 1 ? ((src[x / 8] & (0x80 >> (x % 8))) ? 0 : 255) : sample(src, x);
        }
        return img;
    }
    if (p.depth == 1) {
        *error = QStringLiteral("Farbscans mit 1 Bit werden nicht unterstützt.");
        return {};
    }
    // With separate frames, channel c comes from frames[c] in red, green, blue order. Interleaved
    // RGB takes the c-th of three samples per pixel from the single frame.
    QImage img(width, lines, QImage::Format_RGB888);
    for (int y = 0; y < lines; ++y) {
        uchar *dst = img.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                if (separate) {
                    const auto *src = reinterpret_cast<const uchar *>(frames.at(c).constData()) + qsizetype(y) * bpl;
                    dst[3 * x + c] = sample(src, x);
                } else {
                    const auto *src = reinterpret_cast<const uchar *>(frames.first().constData()) + qsizetype(y) * bpl;
                    dst[3 * x + c] = sample(src, 3 * x + c);
                }
            }
    }
    return img;
}

} // namespace

// sane_get_devices with SANE_FALSE also asks for devices that are not local. The list ends with a
// null entry, and its strings are copied into each Device; the label reads vendor, model and the
// device name in brackets.
QList<Device> devices(QString *error) {
    QMutexLocker guard(&lock());
    QList<Device> out;
    if (!ensureInit(error))
        return out;
    const SANE_Device **list = nullptr;
    const SANE_Status st = sane_get_devices(&list, SANE_FALSE);
    if (st != SANE_STATUS_GOOD) {
        if (error)
            *error = QStringLiteral("Die Scanner konnten nicht gesucht werden: %1").arg(statusText(st));
        return out;
    }
    for (int i = 0; list && list[i]; ++i) {
        const QString label = QStringLiteral("%1 %2 (%3)")
                                  .arg(QString::fromUtf8(list[i]->vendor), QString::fromUtf8(list[i]->model),
                                       QString::fromUtf8(list[i]->name));
        out.append({QString::fromUtf8(list[i]->name), label});
    }
    return out;
}

// *out is reset first, so a failure leaves empty choices. The device stays open only during this
// call. An option the device lacks gives an empty list, an empty string or 0 through the -1 index.
bool choices(const QString &device, Choices *out, QString *error) {
    QMutexLocker guard(&lock());
    *out = Choices();
    Handle h;
    if (!ensureInit(error) || !h.open(device, error))
        return false;
    const int mode = h.option(SANE_NAME_SCAN_MODE);
    const int res = h.option(SANE_NAME_SCAN_RESOLUTION);
    const int source = h.option(SANE_NAME_SCAN_SOURCE);
    out->modes = stringList(h.descriptor(mode));
    out->mode = h.stringValue(mode);
    out->resolutions = resolutionList(h.descriptor(res));
    out->resolution = h.intValue(res);
    out->sources = stringList(h.descriptor(source));
    out->source = h.stringValue(source);
    return true;
}

QImage scanPage(const Settings &s, QString *error, const std::atomic_bool *cancel, QSize *reported) {
    QMutexLocker guard(&lock());
    // Cleared first: callers read a null image with an empty error as a cancelled scan.
    error->clear();
    Handle h;
    if (!ensureInit(error) || !h.open(s.device, error))
        return {};
    // Source and mode first: they change which resolutions the device offers.
    if (!s.source.isEmpty())
        h.setString(h.option(SANE_NAME_SCAN_SOURCE), s.source);
    if (!s.mode.isEmpty())
        h.setString(h.option(SANE_NAME_SCAN_MODE), s.mode);
    // The setters' results are ignored, so the scan goes ahead with whatever the device keeps.
    if (s.resolution > 0)
        h.setInt(h.option(SANE_NAME_SCAN_RESOLUTION), s.resolution);

    QList<QByteArray> frames;
    SANE_Parameters params{};
    bool separate = false;
    SANE_Status st = SANE_STATUS_GOOD;
    // One 64 KiB buffer, reused for every sane_read; each chunk is appended to the current frame.
    QByteArray buf(64 * 1024, '\0');
    // Each pass is one frame: start, read the parameters, then read until EOF. A single-pass
    // device sets last_frame on its one frame. A three-pass device sends red, green and blue
    // frames, and each one gets a new sane_start.
    for (;;) {
        st = sane_start(h.h);
        if (st != SANE_STATUS_GOOD)
            break;
        st = sane_get_parameters(h.h, &params);
        if (st != SANE_STATUS_GOOD)
            break;
        // Taken from the latest frame. Lines may be -1 when unknown and are then reported as 0.
        if (reported)
            *reported = QSize(params.pixels_per_line, std::max(0, int(params.lines)));
        separate = params.format == SANE_FRAME_RED || params.format == SANE_FRAME_GREEN ||
                   params.format == SANE_FRAME_BLUE;
        if (params.format != SANE_FRAME_GRAY && params.format != SANE_FRAME_RGB && !separate) {
            *error = QStringLiteral("Dieses Bildformat des Scanners wird nicht unterstützt.");
            sane_cancel(h.h);
            return {};
        }
        QByteArray frame;
        if (params.lines > 0)
            frame.reserve(qsizetype(params.lines) * params.bytes_per_line);
        // The flag is checked before each read, so a cancel takes effect between chunks and
        // returns a null image with an empty error.
        for (;;) {
            if (cancel && cancel->load()) {
                sane_cancel(h.h);
                return {};
            }
            SANE_Int len = 0;
            // Reading stops on any status other than GOOD. EOF is the normal end of a frame, and a
            // GOOD read with length 0 just loops again.
            st = sane_read(h.h, reinterpret_cast<SANE_Byte *>(buf.data()), SANE_Int(buf.size()), &len);
            if (st != SANE_STATUS_GOOD)
                break;
            frame.append(buf.constData(), len);
        }
        if (st != SANE_STATUS_EOF)
            break;
        st = SANE_STATUS_GOOD;
        if (separate) {
            // Three passes: red, green, blue in any order.
            const int index = params.format == SANE_FRAME_RED ? 0 : params.format == SANE_FRAME_GREEN ? 1 : 2;
            // Padded to three entries, so any colour order can be stored by index. A channel that
            // never arrives stays empty, and toImage then finds zero lines and reports that no
            // image came.
            while (frames.size() < 3)
                frames.append(QByteArray());
            frames[index] = frame;
        } else {
            // A frame of a single-frame format replaces anything collected before.
            frames = {frame};
        }
        if (params.last_frame)
            break;
    }
    // Called after a complete scan as well, to end the operation before the Handle closes the
    // device.
    sane_cancel(h.h);
    if (st == SANE_STATUS_CANCELLED)
        return {};
    if (st != SANE_STATUS_GOOD) {
        *error = st == SANE_STATUS_NO_DOCS ? QStringLiteral("Im Scanner liegt kein Dokument.")
                                           : QStringLiteral("Der Scan ist fehlgeschlagen: %1").arg(statusText(st));
        return {};
    }
    // Every frame is decoded with the parameters of the last frame read.
    return toImage(params, frames, separate, error);
}

} // namespace Sane
