/*
 * Signs in to the router and words the outcome for the operator. signIn() parses the address and
 * applies the scheme and pin rules, then fills the session, posts the credentials through a
 * RouterCall and reads the JSON answer. The session lock is held throughout, the network wait
 * included. An empty answer goes to signInTransportMessage(), which picks the sentence by error
 * code.
 */
#include "net/signin.h"

#include <mutex>
#include <string>

#include "json/json.h"
#include "net/pin.h"
#include "net/secure_wipe.h"
#include "net/transport.h"

namespace {

constexpr int kSignInTimeoutMs = 6000;

constexpr const char* kBadAddress = "Enter a router hostname or IP address, optionally with a port.";
constexpr const char* kHttpNeedsOption = "HTTP requires the trusted-network compatibility option.";
constexpr const char* kPinNeedsHttps =
    "A pinned router key requires HTTPS with unencrypted router services turned off.";
constexpr const char* kNotSignInResponse =
    "The server did not return a TessalyOS sign-in response. Check the router address and management port.";
constexpr const char* kNoToken = "The router did not return a session token.";

bool isCertificateError(uint32_t code) {
    switch (code) {
        case 12037:
        case 12038:
        case 12045:
        case 12057:
        case 12169:
        case 12170:
        case 12175:
        case 12179: return true;
        default: return false;
    }
}

}  // namespace

std::string signInTransportMessage(uint32_t code, const std::string& host, int port) {
    const std::string hostport = host + ":" + std::to_string(port);
    // The transport reported no error, yet nothing came back.
    if (code == 0) return "The router at " + hostport + " returned an empty response.";
    if (code == ERROR_CODE_TIMEOUT) return "The connection to " + hostport + " timed out.";
    if (code == ERROR_CODE_NAME_NOT_RESOLVED) return "Windows could not resolve the router's hostname: " + host + ".";
    if (code == ERROR_CODE_CANNOT_CONNECT || code == ERROR_CODE_CONNECTION_ERROR)
        return "The router at " + hostport + " could not be reached. Check the address, port, and management network.";
    if (isCertificateError(code))
        return "Windows could not verify the router certificate for " + hostport +
               ".\r\nChoose TLS key to enter the router's verified public-key pin, or use the hostname on its "
               "trusted certificate.";
    if (code == ERROR_CODE_SECURE_CHANNEL)
        return "Could not start a TLS session with " + hostport +
               ".\r\nCheck the router's HTTPS configuration and certificate. If the router uses a self-signed "
               "certificate, pin its key with \"TLS key\".";
    if (code == PINNED_TRANSPORT_UNAVAILABLE)
        return "Pinned HTTPS needs a compatible Windows system curl.exe. Use a Windows-trusted router certificate "
               "if system curl is unavailable.";
    if (code == PINNED_KEY_MISMATCH)
        return "The router at " + hostport +
               " presented a different TLS public key. Verify the router's current key before changing the pin.";
    if (code == PINNED_REQUEST_FAILED) return "The pinned HTTPS request to " + hostport + " could not be completed.";
    // Codes that no test above has claimed end here, with the number shown so that the operator
    // can quote it.
    return "The connection to " + hostport + " failed (Windows error " + std::to_string(code) + ").";
}

bool signIn(RouterSession& session, std::string_view address, std::string_view userName, std::string_view password,
            bool allowUnencrypted, std::string_view pinnedKey, std::string& message) {
    std::lock_guard<std::mutex> guard(session.lock);
    // This refers to the session's own endpoint, so the parser writes straight into it, even when
    // the sign-in is then refused.
    RouterEndpoint& endpoint = session.endpoint;
    if (!parseRouterAddress(address, endpoint)) {
        message = kBadAddress;
        return false;
    }
    // Plain HTTP passes only with allowUnencrypted set and no pin. HTTPS passes without a pin, or
    // with a well-formed pin while allowUnencrypted is off; a malformed pin gets the same message
    // as a pin that is not permitted.
    if (!endpoint.secure) {
        if (!allowUnencrypted) {
            message = kHttpNeedsOption;
            return false;
        }
        if (!pinnedKey.empty()) {
            message = kPinNeedsHttps;
            return false;
        }
    } else if (!pinnedKey.empty() && (!isValidPin(pinnedKey) || allowUnencrypted)) {
        message = kPinNeedsHttps;
        return false;
    }

    session.pinnedKey.assign(pinnedKey);
    session.allowUnencrypted = allowUnencrypted;
    session.userName.assign(userName);
    // The old token goes before the request is made, so the RouterCall below copies an empty one
    // and a failed exchange leaves no earlier token in the session.
    secureWipe(session.token);

    std::string quotedUser = jsonQuote(userName);
    std::string quotedPassword = jsonQuote(password);
    std::string body;
    // The fixed JSON text comes to 25 characters, so 32 covers it and the body does not regrow.
    // Regrowing would free a block that still held the password, out of reach of the wipe below.
    body.reserve(32 + quotedUser.size() + quotedPassword.size());
    body += "{\"username\":";
    body += quotedUser;
    body += ",\"password\":";
    body += quotedPassword;
    body += '}';
    secureWipe(quotedPassword);

    uint32_t error = 0;
    // The temporary RouterCall lasts until the end of this statement and copies the endpoint just
    // parsed, so it must be built after the session is filled.
    std::string answer = RouterCall(session).request("POST", std::string(kApiPath) + "login", body,
                                                     fixedLimits(kSignInTimeoutMs), &error);
    secureWipe(body);
    if (answer.empty()) {
        message = signInTransportMessage(error, endpoint.host, endpoint.port);
        return false;
    }

    // The answer holds the token: the reader wipes what it used, and the tree when it goes.
    JsonDocument response = parseJson(answer, JsonText::Secret);
    secureWipe(answer);
    // An object reported as cut short is refused too, since a field absent from it may merely have
    // been lost.
    if (response.kind() != JsonKind::Object || response.cutShort()) {
        message = kNotSignInResponse;
        return false;
    }
    if (!response.get("ok").asBool(false)) {
        message = response.get("error").asString("Authentication failed");
        return false;
    }
    session.token = response.get("token").asString("");
    // Accepted credentials without a token still count as failure, because later calls copy their
    // token from the session.
    if (session.token.empty()) {
        message = kNoToken;
        return false;
    }
    message.clear();
    return true;
}
