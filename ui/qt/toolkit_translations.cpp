/*
 * Swaps the toolkit translator. The one installed by the last call is removed first. A new one for
 * the given language is loaded from the toolkit's translations folder and is installed only when
 * that load succeeds.
 */
#include "ui/qt/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "ui/qt/message_boxes.h"

namespace qf {

bool UseToolkitTranslations(TextView languageCode) {
    // Static so the translator outlives the call, because the application keeps only a pointer to
    // an installed translator.
    static std::unique_ptr<QTranslator> installed;
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    if (languageCode.empty()) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(ToQString(languageCode)), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

}  // namespace qf
