#pragma once
// Catches what the program hands to the desktop to open (files, mail links) through Qt's
// own seam, so that no program starts while tests run.
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace VelmoTest {

class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Every url of the schemes opens (is recorded) while this lives.
    explicit OpenedUrls(const QStringList &schemes = {QStringLiteral("file"), QStringLiteral("mailto")});
    ~OpenedUrls() override;
    QList<QUrl> urls;
    // The local files among them.
    QStringList files() const;

public slots:
    void open(const QUrl &url);

private:
    QStringList m_schemes;
};

} // namespace VelmoTest
