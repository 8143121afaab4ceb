// What a connection set's security choices mean for the mail clients: the socket's mode, the
// trusted certificate, the SMTP login, and the port each choice usually goes with.
#pragma once

#include "net/Mspop.h"
#include "net/msSmtp.h"
#include "platform/ConnectionSets.h"

TmsSecurity SocketSecurity(int choice);

// The port a choice usually goes with: POP3 110 or 995; SMTP 25, 587 for STARTTLS, 465.
int UsualPopPort(int choice);
int UsualSmtpPort(int choice);
// The port field after the user chose `choice`: the choice's usual port when the field is
// empty or holds the usual port of another choice; a port the user typed stays.
std::string ProposedPort(const std::string& field, int choice, int (*usual)(int));

void ApplyPopSecurity(const TClientRec& client, TmsPOPClient& pop);
void ApplySmtpLogin(const TClientRec& client, TmsSMTPClient& smtp);
