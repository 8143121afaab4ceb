// A LAN connection set for the tests' private Dovecot, written to disk and made the active
// set, for the window tests that collect from a real server.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "../net/RealServers.h"
#include "app/MainUnit.h"
#include "platform/ConnectionSets.h"
#include "platform/Folders.h"

// `client` brings what the test wants beyond the server: description, sender, name.
inline void ActivateLanSet(TFormMain& form, const nettest::PopServer& pop, const std::string& name,
                           TClientRec client)
{
    client.LANClient = true;
    client.POPServer = pop.host;
    client.POPPort = pop.port;
    client.UserName = pop.user;
    client.Password = pop.password;
    client.Timeout = 20;
    WriteConnectionSet(ConnectionSetPath(name), client, DefaultMailMaxSize);
    form.ActivateSet(name);
}
