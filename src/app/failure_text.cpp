#include "app/failure_text.h"

#include "core/error.h"

#include <new>

namespace marbete {

FailureDescription describeFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort& e) {
        return {e.className(), e.message(), e.raisedAt(), true};
    } catch (const Error& e) {
        return {e.className(), e.message(), e.raisedAt(), false};
    } catch (const std::bad_alloc&) {
        return {"EOutOfMemory", "Out of memory"};
    } catch (const std::exception& e) {
        return {"Exception", e.what()};
    } catch (...) {
        return {"Exception", "Unknown exception"};
    }
}

QString errorBoxText(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return text;
}

QString fatalBoxText(const std::string& className, const QString& moduleFileName,
                     std::uintptr_t offset, const std::string& message) {
    QString second = QString::fromStdString(message);
    if (!second.isEmpty() && !second.endsWith(QLatin1Char('.'))) {
        second += QLatin1Char('.');
    }
    const QString address = QStringLiteral("%1")
                                .arg(static_cast<qulonglong>(offset), 8, 16, QLatin1Char('0'))
                                .toUpper();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(QString::fromStdString(className), moduleFileName, address, second);
}

} // namespace marbete
