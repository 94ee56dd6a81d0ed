// Where keys come from and how they are found: PEM text in, a JWK Set out to the peer, the peer's set in, a lookup.
#include <iostream>
#include <string>
#include <torvane/torvane.hpp>

namespace {

using namespace Torvane;
using Zennet::KeyClass;
using Zennet::KeyType;

// A key for show; a real one never stands in source. As `openssl genpkey -algorithm EC -pkeyopt
// ec_paramgen_curve:P-256` writes it.
constexpr std::string_view privateKeyPem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgA4vZkZ1dLTXGyZOL
2cpK5jmSckqb4tLr2GPJd/mBTBihRANCAARiJkJOxyUSScbidMy86rkeQjUMQ3Jq
ABk49qhkMMumLnd4wWtEE4w8WPPwtyUerDt5vXwmg/ClST+Qso8/x4+g
-----END PRIVATE KEY-----
)";

// What a party publishes: the public half of each of its keys, with a use and an id.
JsonWebKeySet publicSet(const SecKey& ecKey, const SecKey& rsaKey) {
    return {JsonWebKey(ecKey.publicKey(), KeyClass::publicKey, KeyType::EC256Key, JWKUse::JWK_SIG, "2026-ec"),
            JsonWebKey(rsaKey.publicKey(), KeyClass::publicKey, KeyType::RSA2048Key, JWKUse::JWK_SIG, "2026-rsa"),
            JsonWebKey(rsaKey.publicKey(), KeyClass::publicKey, KeyType::RSA2048Key, JWKUse::JWK_ENC, "2026-enc")};
}

void print(const char* what, const std::vector<JsonWebKey>& keys) {
    std::cout << what << ':';
    for (const auto& key : keys) std::cout << ' ' << key.keyId();
    std::cout << '\n';
}

}  // namespace

int main() {
    const auto ecKey = SoftwareKeyStore::load(asBytes(privateKeyPem));
    const auto rsaKey = SoftwareKeyStore::generateRSA(2048);

    // Over the wire: nothing private is ever written into a set.
    const std::string published = publicSet(ecKey, rsaKey).encodeToString();
    const JsonWebKeySet received(asBytes(published));

    print("all", received.findKeysFor({}, KeyClass::publicKey));
    print("to verify", received.findKeysFor({{"use", JSONValue::opaque(JWKUse::JWK_SIG)}}, KeyClass::publicKey));
    print("RSA to verify", received.findKeysFor({{"use", JSONValue::opaque(JWKUse::JWK_SIG)},
                                                 {"kty", JSONValue::opaque(KeyType::RSA2048Key)}},
                                                KeyClass::publicKey));
    print("of an id", received.findKeysFor({{"kid", "2026-ec"}}, KeyClass::publicKey));
    print("private", received.findKeysFor({}, KeyClass::privateKey));

    // The key that was found verifies what its private half signs.
    const JsonWebKey signingKey(ecKey, KeyClass::privateKey, KeyType::EC256Key, JWKUse::JWK_SIG, "2026-ec");
    const auto jws = JWSSigner(JOSE::SignatureAlgorithm::ES256, signingKey).signJWT(asBytes("signed with ES256"));
    const auto found = received.findKeysFor({{"kid", "2026-ec"}}, KeyClass::publicKey).front();
    std::cout << asText(JWSVerifier(JOSE::SignatureAlgorithm::ES256, found).verifyJWS(jws)) << '\n';
}
