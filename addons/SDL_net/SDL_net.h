/* SDL_net 1.2.8's interface, for the console's own networking library:
   TCP and UDP over the C library's sockets (IPv4). */
#ifndef _SDL_NET_H
#define _SDL_NET_H

#include "SDL.h"
#include "SDL_endian.h"
#include "SDL_version.h"
#include "begin_code.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SDL_NET_MAJOR_VERSION 1
#define SDL_NET_MINOR_VERSION 2
#define SDL_NET_PATCHLEVEL    8

#define SDL_NET_VERSION(X)                    \
  {                                           \
    (X)->major = SDL_NET_MAJOR_VERSION;       \
    (X)->minor = SDL_NET_MINOR_VERSION;       \
    (X)->patch = SDL_NET_PATCHLEVEL;          \
  }

extern DECLSPEC const SDL_version * SDLCALL SDLNet_Linked_Version(void);

extern DECLSPEC int SDLCALL SDLNet_Init(void);
extern DECLSPEC void SDLCALL SDLNet_Quit(void);

/* An IPv4 address and port, both in network byte order. */
typedef struct {
  Uint32 host;
  Uint16 port;
} IPaddress;

#ifndef INADDR_ANY
#define INADDR_ANY 0x00000000
#endif
#ifndef INADDR_NONE
#define INADDR_NONE 0xFFFFFFFF
#endif
#ifndef INADDR_BROADCAST
#define INADDR_BROADCAST 0xFFFFFFFF
#endif

/* HOST NULL: INADDR_ANY, for a server.  PORT in host byte order.  0 or -1. */
extern DECLSPEC int SDLCALL SDLNet_ResolveHost(IPaddress *address, const char *host, Uint16 port);
/* The host's name, or NULL. */
extern DECLSPEC const char * SDLCALL SDLNet_ResolveIP(const IPaddress *ip);

typedef struct _TCPsocket *TCPsocket;

/* A server when IP's host is INADDR_ANY, else a connection to IP. */
extern DECLSPEC TCPsocket SDLCALL SDLNet_TCP_Open(IPaddress *ip);
extern DECLSPEC TCPsocket SDLCALL SDLNet_TCP_Accept(TCPsocket server);
extern DECLSPEC IPaddress * SDLCALL SDLNet_TCP_GetPeerAddress(TCPsocket sock);
/* All of DATA, or fewer bytes on error. */
extern DECLSPEC int SDLCALL SDLNet_TCP_Send(TCPsocket sock, const void *data, int len);
/* Up to MAXLEN bytes; 0 or less when the connection is closed or failed. */
extern DECLSPEC int SDLCALL SDLNet_TCP_Recv(TCPsocket sock, void *data, int maxlen);
extern DECLSPEC void SDLCALL SDLNet_TCP_Close(TCPsocket sock);

#define SDLNET_MAX_UDPCHANNELS  32
#define SDLNET_MAX_UDPADDRESSES 4

typedef struct _UDPsocket *UDPsocket;
typedef struct {
  int channel;     /* the channel it came in on, -1 for none */
  Uint8 *data;
  int len;         /* bytes of data */
  int maxlen;      /* size of data */
  int status;      /* bytes sent, or -1 */
  IPaddress address;
} UDPpacket;

extern DECLSPEC UDPpacket * SDLCALL SDLNet_AllocPacket(int size);
extern DECLSPEC int SDLCALL SDLNet_ResizePacket(UDPpacket *packet, int newsize);
extern DECLSPEC void SDLCALL SDLNet_FreePacket(UDPpacket *packet);
extern DECLSPEC UDPpacket ** SDLCALL SDLNet_AllocPacketV(int howmany, int size);
extern DECLSPEC void SDLCALL SDLNet_FreePacketV(UDPpacket **packetV);

/* PORT in host byte order; 0 picks a free one. */
extern DECLSPEC UDPsocket SDLCALL SDLNet_UDP_Open(Uint16 port);
extern DECLSPEC void SDLCALL SDLNet_UDP_SetPacketLoss(UDPsocket sock, int percent);
/* CHANNEL -1 takes the first free one; the channel bound, or -1. */
extern DECLSPEC int SDLCALL SDLNet_UDP_Bind(UDPsocket sock, int channel, const IPaddress *address);
extern DECLSPEC void SDLCALL SDLNet_UDP_Unbind(UDPsocket sock, int channel);
/* CHANNEL -1: the socket's own address. */
extern DECLSPEC IPaddress * SDLCALL SDLNet_UDP_GetPeerAddress(UDPsocket sock, int channel);
extern DECLSPEC int SDLCALL SDLNet_UDP_SendV(UDPsocket sock, UDPpacket **packets, int npackets);
/* CHANNEL -1 sends to the packet's address. */
extern DECLSPEC int SDLCALL SDLNet_UDP_Send(UDPsocket sock, int channel, UDPpacket *packet);
extern DECLSPEC int SDLCALL SDLNet_UDP_RecvV(UDPsocket sock, UDPpacket **packets);
/* 1 with a packet, 0 when none is waiting, -1 on error. */
extern DECLSPEC int SDLCALL SDLNet_UDP_Recv(UDPsocket sock, UDPpacket *packet);
extern DECLSPEC void SDLCALL SDLNet_UDP_Close(UDPsocket sock);

typedef struct _SDLNet_SocketSet *SDLNet_SocketSet;
typedef struct {
  int ready;
} *SDLNet_GenericSocket;

extern DECLSPEC SDLNet_SocketSet SDLCALL SDLNet_AllocSocketSet(int maxsockets);
#define SDLNet_TCP_AddSocket(set, sock) SDLNet_AddSocket(set, (SDLNet_GenericSocket)(sock))
#define SDLNet_UDP_AddSocket(set, sock) SDLNet_AddSocket(set, (SDLNet_GenericSocket)(sock))
extern DECLSPEC int SDLCALL SDLNet_AddSocket(SDLNet_SocketSet set, SDLNet_GenericSocket sock);
#define SDLNet_TCP_DelSocket(set, sock) SDLNet_DelSocket(set, (SDLNet_GenericSocket)(sock))
#define SDLNet_UDP_DelSocket(set, sock) SDLNet_DelSocket(set, (SDLNet_GenericSocket)(sock))
extern DECLSPEC int SDLCALL SDLNet_DelSocket(SDLNet_SocketSet set, SDLNet_GenericSocket sock);
/* Waits up to TIMEOUT ms; how many sockets are ready, or -1. */
extern DECLSPEC int SDLCALL SDLNet_CheckSockets(SDLNet_SocketSet set, Uint32 timeout);
#define SDLNet_SocketReady(sock) _SDLNet_SocketReady((SDLNet_GenericSocket)(sock))
static __inline__ int _SDLNet_SocketReady(SDLNet_GenericSocket sock) {
  return (sock != NULL) && (sock->ready);
}
extern DECLSPEC void SDLCALL SDLNet_FreeSocketSet(SDLNet_SocketSet set);

extern DECLSPEC void SDLCALL SDLNet_SetError(const char *fmt, ...);
extern DECLSPEC char * SDLCALL SDLNet_GetError(void);

/* Big-endian (network order) reads and writes of unaligned data. */
extern DECLSPEC void SDLCALL SDLNet_Write16(Uint16 value, void *area);
extern DECLSPEC void SDLCALL SDLNet_Write32(Uint32 value, void *area);
extern DECLSPEC Uint16 SDLCALL SDLNet_Read16(void *area);
extern DECLSPEC Uint32 SDLCALL SDLNet_Read32(void *area);

#ifdef __cplusplus
}
#endif
#include "close_code.h"

#endif /* _SDL_NET_H */
