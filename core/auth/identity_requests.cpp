/*
 * Builds the URLs and form bodies that Login posts to get a device code, poll for tokens and
 * refresh them. Values passed in go through form_encode, so an & or = inside a token cannot split
 * it into extra fields.
 */
#include "auth/identity_requests.h"

#include "glimra/api/endpoints.h"
#include "api/url_encoding.h"

namespace GlimraSDK::IdentityRequests {

std::u16string device_code_url() {
    return Endpoints::identity_url(Endpoints::Paths::device_code);
}

// Scopes separated by spaces go out joined by plus signs: "a b" is sent as scopes=a+b.
std::u16string device_code_body(std::u16string_view client_id, std::u16string_view scopes) {
    return u"client_id=" + form_encode(client_id) + u"&scopes=" + form_encode(scopes);
}

// The grant type travels in the query here, while refresh_body puts its own in the form.
std::u16string token_poll_url() {
    return Endpoints::identity_url(
            std::u16string(Endpoints::Paths::token) + u"?grant_type=urn:ietf:params:oauth:grant-type:device_code");
}

std::u16string token_poll_body(std::u16string_view client_id, std::u16string_view device_code) {
    return u"client_id=" + form_encode(client_id) + u"&device_code=" + form_encode(device_code);
}

std::u16string refresh_url() {
    return Endpoints::identity_url(Endpoints::Paths::token);
}

std::u16string refresh_body(std::u16string_view refresh_token, std::u16string_view client_id) {
    return u"grant_type=refresh_token&refresh_token=" + form_encode(refresh_token) + u"&client_id=" +
            form_encode(client_id);
}

} // namespace GlimraSDK::IdentityRequests
