#include "platform/system/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

bool InstallQtTranslations()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    constexpr const char* kName = "qtbase_ja";
    if (app->findChild<QTranslator*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        return true; // a second start-up in one process (tests)
    // The suite is Japanese whatever the desktop's locale, so the catalogue
    // is chosen by name rather than by QLocale.
    auto* translator = new QTranslator(app);
    translator->setObjectName(QLatin1String(kName));
    if (!translator->load(QLatin1String(kName), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace platform
