// One error category per facility. A category is known by its address, so each
// lives here, once, inside the platform library.
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "platform/crypto.h"
#include "platform/http.h"
#include "platform/png.h"
#include "platform/protected_data.h"
#include "platform/registry.h"
#include "platform/xml.h"

namespace platform {
namespace {

struct Text {
    int value;
    const char* text;
};

template <typename E>
constexpr Text T(E value, const char* text) {
    return {static_cast<int>(value), text};
}

class TableCategory final : public std::error_category {
public:
    TableCategory(const char* name, std::initializer_list<Text> texts)
        : name_(name), texts_(texts) {}

    const char* name() const noexcept override { return name_; }

    std::string message(int value) const override {
        for (const Text& t : texts_)
            if (t.value == value)
                return t.text;
        return std::string(name_) + " error " + std::to_string(value);
    }

private:
    const char* name_;
    std::vector<Text> texts_;  // a copy: the list given lives only as long as the call
};

}  // namespace

const std::error_category& RegistryCategory() {
    using S = RegStatus;
    static const TableCategory category(
        "registry", {
                        T(S::Success, "the operation completed"),
                        T(S::FileNotFound, "the key or value does not exist"),
                        T(S::AccessDenied, "access to the key is denied"),
                        T(S::InvalidHandle, "the key handle is not open"),
                        T(S::OutOfMemory, "not enough memory"),
                        T(S::InvalidParameter, "a parameter is not valid"),
                        T(S::BadPathname, "the key path is not valid"),
                        T(S::MoreData, "the buffer is too small for the data"),
                        T(S::NoMoreItems, "no more entries to enumerate"),
                        T(S::BadDb, "the hive file is corrupt or not a hive"),
                        T(S::RegistryIoFailed, "reading or writing the hive failed"),
                        T(S::KeyDeleted, "the key has been deleted"),
                        T(S::InvalidDatatype, "the value has another type"),
                    });
    return category;
}

namespace crypto {
const std::error_category& CryptoCategory() {
    using S = CryptoStatus;
    static const TableCategory category(
        "crypto", {
                      T(S::Ok, "the operation completed"),
                      T(S::BadKeyLength, "the key has the wrong length"),
                      T(S::BadIvLength, "the initialisation vector has the wrong length"),
                      T(S::BadLength, "the input has the wrong length"),
                      T(S::BadPadding, "the padding is not valid"),
                      T(S::AuthFailed, "the authentication tag does not match"),
                      T(S::Failed, "the cipher library failed"),
                  });
    return category;
}
}  // namespace crypto

const std::error_category& ProtectCategory() {
    using S = ProtectStatus;
    static const TableCategory category(
        "protected data", {
                              T(S::Ok, "the operation completed"),
                              T(S::KeyUnavailable, "the protection key cannot be used"),
                              T(S::BadFormat, "not a protected blob of a known version"),
                              T(S::AuthFailed, "the blob was changed or sealed under another key"),
                              T(S::TooLarge, "the data is too large to protect"),
                              T(S::Failed, "the cipher or the random source failed"),
                          });
    return category;
}

namespace http {
const std::error_category& HttpCategory() {
    using E = HttpError;
    static const TableCategory category(
        "http", {
                    T(E::None, "the exchange completed"),
                    T(E::BadUrl, "the URL is not valid"),
                    T(E::Timeout, "the exchange timed out"),
                    T(E::CannotConnect, "cannot connect to the server"),
                    T(E::CertificateName, "the server's certificate does not name the host"),
                    T(E::CertificateInvalid, "the server's certificate is not trusted"),
                    T(E::SendFailed, "sending the request failed"),
                    T(E::ReceiveFailed, "receiving the response failed"),
                    T(E::TooLarge, "the response is too large"),
                    T(E::NoSession, "no transfer could be made"),
                    T(E::NoRequest, "the request could not be put together"),
                    T(E::NoStatus, "the server answered without a status line"),
                    T(E::Failed, "the exchange failed"),
                });
    return category;
}
}  // namespace http

const std::error_category& XmlCategory() {
    using E = XmlError;
    static const TableCategory category("xml",
                                        {
                                            T(E::kNone, "the operation completed"),
                                            T(E::kIo, "the file cannot be opened, read or written"),
                                            T(E::kTooLarge, "the input is too large"),
                                            T(E::kParse, "the document is not well-formed"),
                                            T(E::kXPath, "the XPath expression is not valid"),
                                            T(E::kInvalidName, "not a valid XML name"),
                                            T(E::kEmpty, "there is no document"),
                                        });
    return category;
}

namespace png {
const std::error_category& PngCategory() {
    using S = PngStatus;
    static const TableCategory category("png", {
                                                   T(S::Ok, "the image was encoded"),
                                                   T(S::BadSize, "the image size is not valid"),
                                                   T(S::Failed, "encoding the image failed"),
                                               });
    return category;
}
}  // namespace png

}  // namespace platform
