#pragma once

// How a piece of the mixer link ended, as net/ tells its users. The window
// turns these into its I, C and S codes, mixer-update into row results and
// exit codes; nothing in net/ knows either numbering.
enum class NetResult
{
    pending, // still running
    ok, // interfaces found, listening, connected, or the whole image sent
    cannotQueryInterfaces, // the interface query could not be opened
    interfaceQueryFailed, // the query failed, or its list was too long
    noInterface, // no interface but 127.0.0.1
    cancelled, // stopped on request before the end
    cannotListen, // the port is taken or cannot be listened on
    noConnection, // the wait ended without a usable connection
    cannotSetUpAnnouncement, // no adapter's announcement socket could be set up
    cannotAnnounce, // no adapter can send its announcement
    noUpdateFile, // the file to send is missing, unreadable or too long
    cannotSendLength, // the mixer left before it had the length
    cannotSendData, // the connection broke during the transfer
    stalled // the mixer took no byte for the session's stall limit
};
