#include "auth/login.h"

namespace GlimraSDK {

namespace {
constexpr std::u16string_view current_file = u"glimra-glimrasdk-authorization.json";
// Written by earlier versions; read, copied over, and emptied on log-out.
constexpr std::u16string_view legacy_file = u"glimra-v27-authorization.json";
} // namespace

void Login::load_credentials() {
    read_credential_file(current_file, "existing data file", "Error while trying to read existing data file: %s",
            [this](bool installed, std::u16string_view) {
                if (installed) {
                    finish_startup();
                } else {
                    read_legacy_credentials();
                }
            });
}

void Login::read_legacy_credentials() {
    read_credential_file(legacy_file, "legacy auth data file", "No legacy auth data file to read: %s",
            [this](bool installed, std::u16string_view text) {
                if (installed) {
                    platform_.write_file(current_file, text, life_.guard([this] {
                        log_.write(LogLevel::Debug, "Migrated legacy auth token file to new filename");
                    }),
                            life_.guard([this](const std::exception &error) {
                                log_.write(LogLevel::Warning, "Failed to migrate legacy auth token file: %s",
                                        std::string(error.what()));
                            }));
                }
                finish_startup();
            });
}

void Login::read_credential_file(std::u16string_view file_name, const char *source_name, const char *error_format,
        std::function<void(bool installed, std::u16string_view text)> next) {
    platform_.read_file(file_name, life_.guard([this, source_name, error_format, next](std::u16string_view text) {
        bool installed = false;
        // Handled here rather than by the failure path, so a throw from
        // what follows the read cannot run that path a second time.
        try {
            installed = install_credential_text(text, source_name);
        } catch (const std::exception &error) {
            log_.write(LogLevel::Debug, error_format, std::string(error.what()));
        }
        next(installed, text);
    }),
            life_.guard([this, error_format, next](const std::exception &error) {
                log_.write(LogLevel::Debug, error_format, std::string(error.what()));
                next(false, std::u16string_view());
            }));
}

bool Login::install_credential_text(std::u16string_view text, const char *source_name) {
    if (text.empty()) {
        return false;
    }
    Json answer(text);
    install_tokens(answer);
    log_.write(LogLevel::Debug, "Using auth info from %s", source_name);
    return true;
}

// Another instance sharing the folder (a second window of the editor's run, or an editor tool
// beside the game) may have refreshed first and saved newer tokens: those are taken over, and the
// file is emptied only when it holds no other login.
void Login::on_refresh_refused(const std::u16string &refused_token, uint64_t generation) {
    platform_.read_file(current_file, life_.guard([this, refused_token, generation](std::u16string_view text) {
        if (generation == tokens_generation_ && !take_over_saved_login(text, refused_token)) {
            forget_login();
        }
    }),
            life_.guard([this, generation](const std::exception &) {
                // What it holds may be another instance's login, so it is left for the next start.
                if (generation == tokens_generation_) {
                    forget_login_for_this_run();
                }
            }));
}

bool Login::take_over_saved_login(std::u16string_view text, const std::u16string &refused_token) {
    if (text.empty()) {
        return false;
    }
    AuthorizationResult saved;
    try {
        Json answer(text);
        saved = read_tokens(answer);
    } catch (const std::exception &) {
        return false;
    }
    if (saved.refresh_token == refused_token) {
        return false;
    }
    install_tokens(std::move(saved));
    log_.write(LogLevel::Debug, "Using auth info from %s", "existing data file");
    return true;
}

void Login::finish_startup() {
    hooks_.startup_finished();
    if (auth_status_ == AuthStatus::Loading) {
        auth_status_ = AuthStatus::LoggedOut;
    }
    startup_slot_.set(VoidResult{});
}

void Login::store_credentials(std::u16string_view token_answer) {
    platform_.write_file(current_file, token_answer,
            life_.guard([this] { log_.write(LogLevel::Debug, "Auth token file successfully written!"); }),
            life_.guard([this](const std::exception &error) {
                log_.write(LogLevel::Warning, "Failed to write auth token file: %s", std::string(error.what()));
            }));
}

void Login::clear_credentials() {
    platform_.write_file(
            current_file, std::u16string_view(), [] {}, [](const std::exception &) {});
    // A legacy file left full would log the user back in at the next start.
    platform_.read_file(legacy_file, life_.guard([this](std::u16string_view text) {
        if (!text.empty()) {
            platform_.write_file(
                    legacy_file, std::u16string_view(), [] {}, [](const std::exception &) {});
        }
    }),
            [](const std::exception &) {});
}

} // namespace GlimraSDK
