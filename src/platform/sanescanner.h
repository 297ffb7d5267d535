#pragma once
// Scanning through SANE. The calls block while the device works: the windows run them
// on a worker thread. One scanner call at a time in the process (SANE is not safe for
// concurrent use); the library is initialised on first use.
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>

namespace Sane {

struct Device {
    QString name;  // "test:0", "epson2:libusb:001:004"
    QString label; // maker and model for the list
};

// The scanners SANE finds; empty (and *error set when SANE itself failed) when none.
QList<Device> devices(QString *error = nullptr);

// The choices a device offers for the scan dialog.
struct Choices {
    QStringList modes;        // "Color", "Gray", "Lineart"
    QList<int> resolutions;   // dpi
    QStringList sources;      // "Flatbed", "ADF"
    QString mode;             // current settings of the device
    int resolution = 0;
    QString source;
};
bool choices(const QString &device, Choices *out, QString *error);

struct Settings {
    QString device;
    QString mode;       // empty: the device's setting
    int resolution = 0; // 0: the device's setting
    QString source;     // empty: the device's setting
};

// Reads one page. Setting `cancel` from another thread stops the read.
// A null image and *error on failure (cancelled: *error empty). *reported: the size the
// device announced for the page (its lines may be unknown beforehand: 0).
QImage scanPage(const Settings &s, QString *error, const std::atomic_bool *cancel = nullptr,
                QSize *reported = nullptr);

} // namespace Sane
