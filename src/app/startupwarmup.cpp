#include "app/startupwarmup.h"

#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QSslSocket>

namespace xet {

StartupWarmup::StartupWarmup()
{
    m_thread = std::thread([] {
        // the font list is guarded by the font database's own lock
        QFontDatabase::families();
        // the first picture read loads every image-format plug-in; the
        // toolbars' icons need the SVG icon engine
        QImageReader::supportedImageFormats();
        QIcon(QStringLiteral(":/xet/icons/document-open.svg"));
        // the FTPS clients ask for TLS support when they are made
        QSslSocket::supportsSsl();
    });
}

StartupWarmup::~StartupWarmup()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace xet
