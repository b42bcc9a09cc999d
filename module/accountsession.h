#pragma once

#include <cstdint>
#include <string>

// The signed-in vendor account as the service requests need it: its id and its bearer
// token. The login part fills it when an account signs in and clears it when it signs out;
// signed out the id is 0 and the token empty. Read from the pool threads that run requests,
// so every access is locked. The token is a secret: never log it.
class AccountSession
{
public:
    struct Snapshot
    {
        std::int64_t accountId = 0;
        std::string token;
        bool signedIn() const { return accountId != 0 || !token.empty(); }
    };

    static void signIn(std::int64_t accountId, const std::string& token);
    static void signOut();
    // Id and token read together, so a request never pairs one account's id with
    // another's token.
    static Snapshot current();
};
