// Keys and sets: a private key from PEM, the JWK Set that its owner publishes, and lookups in the set that a peer
// reads.
#include <iostream>
#include <string>
#include <torvane/torvane.hpp>

namespace {

using namespace Torvane;

// Made by `openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256`. Never put a real key into source code.
constexpr std::string_view privateKeyPem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgA4vZkZ1dLTXGyZOL
2cpK5jmSckqb4tLr2GPJd/mBTBihRANCAARiJkJOxyUSScbidMy86rkeQjUMQ3Jq
ABk49qhkMMumLnd4wWtEE4w8WPPwtyUerDt5vXwmg/ClST+Qso8/x4+g
-----END PRIVATE KEY-----
)";

void print(const char* what, const std::vector<JsonWebKey>& keys) {
    std::cout << what << ':';
    for (const auto& key : keys) std::cout << ' ' << key.keyId();
    std::cout << '\n';
}

}  // namespace

int main() {
    const auto ecKey = SoftwareKeyStore::load(privateKeyPem);
    const auto rsaKey = SoftwareKeyStore::generateRSA(2048);
    const JsonWebKeySet ours{{ecKey, JWKUse::JWK_SIG, "2026-ec"},
                             {rsaKey, JWKUse::JWK_SIG, "2026-rsa"},
                             {rsaKey, JWKUse::JWK_ENC, "2026-enc"}};

    // The text that travels; a set never writes a private RSA or EC key.
    const std::string published = ours.publicSet().encodeToString();
    const JsonWebKeySet received(published);

    print("all", received.find({}));
    print("to verify", received.find({.use = JWKUse::JWK_SIG}));
    print("RSA to verify", received.find({.use = JWKUse::JWK_SIG, .keyType = Zennet::KeyType::RSA2048Key}));
    print("of an id", received.find({.keyId = "2026-ec"}));
    print("private", received.find({.keyClass = KeyClass::privateKey}));

    // The peer verifies with the public key what we sign with the private key.
    const auto signingKey = ours.find({.keyId = "2026-ec"}).front();
    const auto jws = JWSSigner(JOSE::SignatureAlgorithm::ES256, signingKey).signJWT(asBytes("signed with ES256"));
    const auto found = received.find({.keyId = "2026-ec"}).front();
    std::cout << asText(JWSVerifier(JOSE::SignatureAlgorithm::ES256, found).verifyJWS(jws)) << '\n';

    // The same public key for programs that do not read JWKs.
    std::cout << found.publicKeyPem();
}
