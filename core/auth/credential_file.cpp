#include "api/glimra_sdk_api_impl.h"

namespace GlimraSDK {

namespace {
constexpr std::u16string_view current_file = u"glimra-glimrasdk-authorization.json";
// Written by earlier versions; read, copied over, and emptied on log-out.
constexpr std::u16string_view legacy_file = u"glimra-v27-authorization.json";
} // namespace

void GlimraSDKApiImpl::load_credentials() {
    read_credential_file(current_file, "existing data file", "Error while trying to read existing data file: %s",
            [this](bool installed, std::u16string_view) {
                if (installed) {
                    finish_startup();
                } else {
                    read_legacy_credentials();
                }
            });
}

void GlimraSDKApiImpl::read_legacy_credentials() {
    read_credential_file(legacy_file, "legacy auth data file", "No legacy auth data file to read: %s",
            [this](bool installed, std::u16string_view text) {
                if (installed) {
                    auto self = shared_from_this();
                    platform_->write_file(current_file, text,
                            [self] { self->log(0, "Migrated legacy auth token file to new filename"); },
                            [self](const std::exception &error) {
                                self->log(2, "Failed to migrate legacy auth token file: %s",
                                        std::string(error.what()));
                            });
                }
                finish_startup();
            });
}

void GlimraSDKApiImpl::read_credential_file(std::u16string_view file_name, const char *source_name,
        const char *error_format, std::function<void(bool installed, std::u16string_view text)> next) {
    auto self = shared_from_this();
    platform_->read_file(file_name,
            [self, source_name, error_format, next](std::u16string_view text) {
                Lock lock(self->api_lock_);
                bool installed = false;
                // Handled here rather than by the failure path, so a throw from
                // what follows the read cannot run that path a second time.
                try {
                    installed = self->install_credential_text(text, source_name);
                } catch (const std::exception &error) {
                    self->log(0, error_format, std::string(error.what()));
                }
                next(installed, text);
            },
            [self, error_format, next](const std::exception &error) {
                Lock lock(self->api_lock_);
                self->log(0, error_format, std::string(error.what()));
                next(false, std::u16string_view());
            });
}

bool GlimraSDKApiImpl::install_credential_text(std::u16string_view text, const char *source_name) {
    if (text.empty()) {
        return false;
    }
    Json answer(text);
    install_tokens(answer);
    log(0, "Using auth info from %s", source_name);
    return true;
}

void GlimraSDKApiImpl::finish_startup() {
    start_own_user_fetch();
    if (auth_status_ == AuthStatus::Loading) {
        auth_status_ = AuthStatus::LoggedOut;
    }
    startup_slot_.set(VoidResult{});
}

void GlimraSDKApiImpl::store_credentials(std::u16string_view token_answer) {
    auto self = shared_from_this();
    platform_->write_file(current_file, token_answer, [self] { self->log(0, "Auth token file successfully written!"); },
            [self](const std::exception &error) {
                self->log(2, "Failed to write auth token file: %s", std::string(error.what()));
            });
}

void GlimraSDKApiImpl::clear_credentials() {
    platform_->write_file(current_file, std::u16string_view(), [] {}, [](const std::exception &) {});
    // A legacy file left full would log the user back in at the next start.
    auto self = shared_from_this();
    platform_->read_file(legacy_file,
            [self](std::u16string_view text) {
                if (!text.empty()) {
                    self->platform_->write_file(legacy_file, std::u16string_view(), [] {},
                            [](const std::exception &) {});
                }
            },
            [](const std::exception &) {});
}

} // namespace GlimraSDK
