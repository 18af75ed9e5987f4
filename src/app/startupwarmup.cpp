#include "app/startupwarmup.h"

#include "app/mainactions.h"

#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QSslSocket>
#include <fontconfig/fontconfig.h>
#include <utility>

namespace xet {

namespace {

std::thread &fontConfigLoad()
{
    static std::thread loader;
    return loader;
}

} // namespace

void startFontConfigLoad()
{
    if (!fontConfigLoad().joinable())
        fontConfigLoad() = std::thread([] { FcInit(); });
}

void finishFontConfigLoad()
{
    if (fontConfigLoad().joinable())
        fontConfigLoad().join();
}

StartupWarmup::StartupWarmup()
{
    MainActions::registerDrawings();
    m_thread = std::thread([this] {
        // the font list is guarded by the font database's own lock
        QFontDatabase::families();
        // the first picture read loads every image-format plug-in; the
        // toolbars' icons need the SVG icon engine
        QImageReader::supportedImageFormats();
        // reading a drawing parses it (no pixmap is made, no pixmap cache)
        m_drawings = MainActions::drawings();
        // the FTPS clients ask for TLS support when they are made
        QSslSocket::supportsSsl();
    });
}

StartupWarmup::~StartupWarmup()
{
    if (m_thread.joinable())
        m_thread.join();
}

QHash<QString, QIcon> StartupWarmup::takeDrawings()
{
    if (m_thread.joinable())
        m_thread.join();
    return std::exchange(m_drawings, {});
}

} // namespace xet
