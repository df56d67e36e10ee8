#include "api/glimra_sdk_api_impl.h"

namespace GlimraSDK {

namespace {
constexpr std::u16string_view current_file = u"glimra-glimrasdk-authorization.json";
// Written by earlier versions; read, copied over, and emptied on log-out.
constexpr std::u16string_view legacy_file = u"glimra-v27-authorization.json";
} // namespace

void GlimraSDKApiImpl::load_credentials() {
    auto self = shared_from_this();
    platform_->read_file(current_file,
            [self](std::u16string_view text) {
                Lock lock(self->api_lock_);
                bool installed = false;
                try {
                    installed = self->install_credential_text(text, "existing data file");
                } catch (const std::exception &error) {
                    self->log(0, "Error while trying to read existing data file: %s", std::string(error.what()));
                }
                if (installed) {
                    self->finish_startup();
                } else {
                    self->read_legacy_credentials();
                }
            },
            [self](const std::exception &error) {
                Lock lock(self->api_lock_);
                self->log(0, "Error while trying to read existing data file: %s", std::string(error.what()));
                self->read_legacy_credentials();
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

void GlimraSDKApiImpl::read_legacy_credentials() {
    auto self = shared_from_this();
    platform_->read_file(legacy_file,
            [self](std::u16string_view text) {
                Lock lock(self->api_lock_);
                bool installed = false;
                try {
                    installed = self->install_credential_text(text, "legacy auth data file");
                } catch (const std::exception &error) {
                    self->log(0, "No legacy auth data file to read: %s", std::string(error.what()));
                }
                if (installed) {
                    self->platform_->write_file(current_file, text,
                            [self] { self->log(0, "Migrated legacy auth token file to new filename"); },
                            [self](const std::exception &error) {
                                self->log(2, "Failed to migrate legacy auth token file: %s",
                                        std::string(error.what()));
                            });
                }
                self->finish_startup();
            },
            [self](const std::exception &error) {
                Lock lock(self->api_lock_);
                self->log(0, "No legacy auth data file to read: %s", std::string(error.what()));
                self->finish_startup();
            });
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
