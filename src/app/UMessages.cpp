#include "UMessages.h"

#include <new>

#include "base/UBase.h"

namespace slabling {

namespace {

// The message of the innermost exception, when one wraps others.
std::exception_ptr Innermost(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      return Innermost(std::current_exception());
    }
    return error;
  } catch (...) {
    return error;
  }
}

}  // namespace

QString TMessages::RefusalReason(std::exception_ptr error) {
  try {
    std::rethrow_exception(Innermost(error));
  } catch (const std::bad_alloc&) {
    return tr("メモリーが足りません");
  } catch (const Exception& e) {
    switch (e.Kind()) {
      case TErrorKind::FileNotFound:
        return tr("ファイルがありません");
      case TErrorKind::IsAFolder:
        return tr("フォルダーです");
      case TErrorKind::WrongFileName:
        return tr("名前が .png で終わっていません");
      default:
        return QString::fromUtf8(e.what());
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return "Unknown error";
  }
}

QString TMessages::ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(Innermost(error));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace slabling
