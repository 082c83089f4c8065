/* The console's networking: SDL_net 1.2's interface over BSD sockets.
   Sockets are close-on-exec; sends never raise SIGPIPE. */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SDL_net.h"

/* Each socket starts with READY, as SDLNet_GenericSocket says. */
struct _TCPsocket {
  /* SDLNet_CheckSockets writes this flag; Accept and Recv clear it once they have used the socket,
     so it describes the last check and not the present moment. */
  int ready;
  int fd;
  /* Nonzero for a listening socket. Accept insists on it, while Send, Recv and GetPeerAddress
     refuse it. */
  int server;
  IPaddress remote;
  IPaddress local;
};

/* The first count entries of address are in use; whatever lies beyond them is stale and is not
   read. */
typedef struct {
  int count;
  IPaddress address[SDLNET_MAX_UDPADDRESSES];
} Channel;

struct _UDPsocket {
  int ready;
  int fd;
  IPaddress local;
  int loss; /* percent of outgoing packets dropped, for testing games */
  /* calloc in SDLNet_UDP_Open zeroes the counts, so a new socket starts with its channels unbound. */
  Channel binding[SDLNET_MAX_UDPCHANNELS];
};

/* The array holds borrowed pointers: freeing a set leaves its sockets open, and a socket has to be
   taken out of the set before it is closed, since the next check would read its freed memory. */
struct _SDLNet_SocketSet {
  int count, max;
  SDLNet_GenericSocket *sockets;
};

/* Init calls not yet matched by Quit; surplus Quit calls leave it at zero. */
static int init_count;

const SDL_version *SDLNet_Linked_Version(void) {
  static SDL_version linked;
  SDL_NET_VERSION(&linked);
  return &linked;
}

int SDLNet_Init(void) {
  init_count++;
  return 0;
}

void SDLNet_Quit(void) {
  if (init_count > 0) init_count--;
}

void SDLNet_SetError(const char *fmt, ...) {
  /* The text is formatted here first, cut to 511 characters if longer, and then handed on through
     "%s", so a percent sign inside a host name or system message isn't taken as a format again. */
  char message[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(message, sizeof message, fmt, ap);
  va_end(ap);
  SDL_SetError("%s", message);
}

char *SDLNet_GetError(void) { return SDL_GetError(); }

void SDLNet_Write16(Uint16 value, void *area) {
  /* Single bytes are written, so the area needs no alignment and the host's byte order doesn't
     matter: 0x1234 is stored as 0x12, 0x34. */
  Uint8 *p = (Uint8 *)area;
  p[0] = (Uint8)(value >> 8);
  p[1] = (Uint8)value;
}
void SDLNet_Write32(Uint32 value, void *area) {
  Uint8 *p = (Uint8 *)area;
  p[0] = (Uint8)(value >> 24);
  p[1] = (Uint8)(value >> 16);
  p[2] = (Uint8)(value >> 8);
  p[3] = (Uint8)value;
}
Uint16 SDLNet_Read16(void *area) {
  const Uint8 *p = (const Uint8 *)area;
  return (Uint16)(p[0] << 8 | p[1]);
}
Uint32 SDLNet_Read32(void *area) {
  const Uint8 *p = (const Uint8 *)area;
  /* The casts come before the shifts because a Uint8 promotes to signed int, where a first byte of
     0x80 or more shifted by 24 would overflow. */
  return (Uint32)p[0] << 24 | (Uint32)p[1] << 16 | (Uint32)p[2] << 8 | p[3];
}

int SDLNet_ResolveHost(IPaddress *address, const char *host, Uint16 port) {
  if (!address) {
    SDLNet_SetError("Passed a NULL address");
    return -1;
  }
  /* The port is stored before the host is looked at, so it is set on each path below, the failing
     one included. */
  address->port = htons(port);
  if (!host) {
    address->host = INADDR_ANY;
    return 0;
  }
  struct in_addr literal;
  if (inet_aton(host, &literal)) {
    address->host = literal.s_addr;
    return 0;
  }
  struct addrinfo hints, *found = NULL;
  memset(&hints, 0, sizeof hints);
  /* Asking for IPv4 results alone is what makes the cast to sockaddr_in below valid. The first
     address found is used and the rest of the list is dropped. */
  hints.ai_family = AF_INET;
  const int err = getaddrinfo(host, NULL, &hints, &found);
  if (err != 0 || !found) {
    address->host = INADDR_NONE;
    SDLNet_SetError("Couldn't resolve host %s: %s", host, gai_strerror(err));
    return -1;
  }
  address->host = ((const struct sockaddr_in *)found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return 0;
}

const char *SDLNet_ResolveIP(const IPaddress *ip) {
  /* The result points into this one buffer, so the next call overwrites it; copy the name to keep
     it, and don't call from two threads at once. */
  static char name[NI_MAXHOST];
  if (!ip) return NULL;
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = ip->host;
  /* With no flags set, an address without a name comes back in its numeric form, which counts as
     success. */
  if (getnameinfo((const struct sockaddr *)&sa, sizeof sa, name, sizeof name, NULL, 0, 0) != 0) {
    SDLNet_SetError("Couldn't find the name of this address");
    return NULL;
  }
  return name;
}

/* Host and port are copied without htonl or htons because IPaddress already holds network byte
   order; converting again would swap them back on a little-endian machine. */
static void fill_sockaddr(struct sockaddr_in *sa, const IPaddress *ip) {
  memset(sa, 0, sizeof *sa);
  sa->sin_family = AF_INET;
  sa->sin_addr.s_addr = ip->host;
  sa->sin_port = ip->port;
}

static IPaddress from_sockaddr(const struct sockaddr_in *sa) {
  IPaddress ip;
  ip.host = sa->sin_addr.s_addr;
  ip.port = sa->sin_port;
  return ip;
}

/* Asks the system which address and port the socket really has, which matters when port 0 left the
   choice to it. The structure is cleared first, so a failed query gives 0 for both. */
static IPaddress local_address(int fd) {
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  memset(&sa, 0, sizeof sa);
  getsockname(fd, (struct sockaddr *)&sa, &len);
  return from_sockaddr(&sa);
}

/* ---- TCP ------------------------------------------------------------------ */
TCPsocket SDLNet_TCP_Open(IPaddress *ip) {
  if (!ip) {
    SDLNet_SetError("Passed a NULL address");
    return NULL;
  }
  TCPsocket sock = (TCPsocket)calloc(1, sizeof *sock);
  if (!sock) {
    SDLNet_SetError("Out of memory");
    return NULL;
  }
  sock->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock->fd < 0) {
    SDLNet_SetError("Couldn't create socket: %s", strerror(errno));
    free(sock);
    return NULL;
  }
  struct sockaddr_in sa;
  fill_sockaddr(&sa, ip);
  /* The host alone decides the role: a specific address makes a blocking connection, while
     INADDR_ANY leads to the listening branch. */
  if (ip->host != INADDR_NONE && ip->host != INADDR_ANY) {
    if (connect(sock->fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
      SDLNet_SetError("Couldn't connect to remote host: %s", strerror(errno));
      SDLNet_TCP_Close(sock);
      return NULL;
    }
    sock->remote = *ip;
    /* Turns off Nagle's algorithm, so small messages leave at once and aren't held back to be
       merged with later ones. */
    const int on = 1;
    setsockopt(sock->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  } else {
    /* Has to be set before bind: it lets a restarted server take its port again while old
       connections on it are still in TIME_WAIT. */
    const int on = 1;
    setsockopt(sock->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(sock->fd, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(sock->fd, 5) != 0) {
      SDLNet_SetError("Couldn't listen on port %u: %s", ntohs(ip->port), strerror(errno));
      SDLNet_TCP_Close(sock);
      return NULL;
    }
    /* Accept polls: a server socket never blocks the game's loop. */
    fcntl(sock->fd, F_SETFL, fcntl(sock->fd, F_GETFL) | O_NONBLOCK);
    sock->server = 1;
  }
  /* Read after connect or bind, since the local port may be assigned just then. */
  sock->local = local_address(sock->fd);
  return sock;
}

TCPsocket SDLNet_TCP_Accept(TCPsocket server) {
  if (!server || !server->server) {
    SDLNet_SetError("Only server sockets can accept()");
    return NULL;
  }
  /* The flag is dropped even if no connection turns out to be waiting, so the next
     SDLNet_CheckSockets must raise it again. */
  server->ready = 0;
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  const int fd = accept4(server->fd, (struct sockaddr *)&sa, &len, SOCK_CLOEXEC);
  if (fd < 0) {
    /* An empty queue is the normal case when polling: it returns NULL and leaves the error message
       alone, unlike a real failure. */
    if (errno != EAGAIN && errno != EWOULDBLOCK) SDLNet_SetError("accept() failed: %s", strerror(errno));
    return NULL;
  }
  TCPsocket sock = (TCPsocket)calloc(1, sizeof *sock);
  if (!sock) {
    /* No socket structure owns the descriptor yet, so it must be closed by hand or it would leak. */
    close(fd);
    SDLNet_SetError("Out of memory");
    return NULL;
  }
  sock->fd = fd;
  sock->remote = from_sockaddr(&sa);
  sock->local = local_address(fd);
  return sock;
}

IPaddress *SDLNet_TCP_GetPeerAddress(TCPsocket sock) {
  if (!sock || sock->server) return NULL;
  return &sock->remote;
}

int SDLNet_TCP_Send(TCPsocket sock, const void *data, int len) {
  if (!sock || sock->server) {
    SDLNet_SetError("Server sockets cannot send");
    return -1;
  }
  const char *p = (const char *)data;
  int sent = 0;
  /* send may take just part of the data, so the loop goes on from where it stopped. If 600 of 1000
     bytes go out and then an error comes, the result is 600: callers detect failure by comparing
     it with len. */
  while (sent < len) {
    const ssize_t n = send(sock->fd, p + sent, (size_t)(len - sent), MSG_NOSIGNAL);
    /* A signal arriving before anything was sent is no error; the same piece is tried again. */
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SDLNet_SetError("send() failed: %s", strerror(errno));
      break;
    }
    sent += (int)n;
  }
  return sent;
}

int SDLNet_TCP_Recv(TCPsocket sock, void *data, int maxlen) {
  if (!sock || sock->server) {
    SDLNet_SetError("Server sockets cannot receive");
    return -1;
  }
  ssize_t n;
  do {
    /* A negative maxlen is turned into 0, since as a size_t it would become a huge length. The
       bytes are a stream: one call may return part of a message or several joined together. */
    n = recv(sock->fd, data, (size_t)(maxlen > 0 ? maxlen : 0), 0);
  } while (n < 0 && errno == EINTR);
  sock->ready = 0;
  if (n < 0) SDLNet_SetError("recv() failed: %s", strerror(errno));
  return (int)n;
}

void SDLNet_TCP_Close(TCPsocket sock) {
  if (!sock) return;
  if (sock->fd >= 0) close(sock->fd);
  free(sock);
}

/* ---- UDP ------------------------------------------------------------------ */
UDPpacket *SDLNet_AllocPacket(int size) {
  UDPpacket *packet = (UDPpacket *)calloc(1, sizeof *packet);
  /* The tests run left to right, so data is allocated only for a positive size. On each failing
     path data is still unset, and freeing the packet alone is enough. */
  if (!packet || size <= 0 || !(packet->data = (Uint8 *)calloc(1, (size_t)size))) {
    free(packet);
    SDLNet_SetError("Out of memory");
    return NULL;
  }
  packet->maxlen = size;
  packet->channel = -1;
  return packet;
}

int SDLNet_ResizePacket(UDPpacket *packet, int newsize) {
  /* The result goes into a local first: if realloc fails, the old buffer is still valid and stays
     in the packet. The returned old maxlen tells the caller that the size did not change. */
  Uint8 *data = newsize > 0 ? (Uint8 *)realloc(packet->data, (size_t)newsize) : NULL;
  if (!data) {
    SDLNet_SetError("Out of memory");
    return packet->maxlen;
  }
  packet->data = data;
  packet->maxlen = newsize;
  if (packet->len > newsize) packet->len = newsize;
  return newsize;
}

void SDLNet_FreePacket(UDPpacket *packet) {
  if (!packet) return;
  free(packet->data);
  free(packet);
}

UDPpacket **SDLNet_AllocPacketV(int howmany, int size) {
  if (howmany <= 0) return NULL;
  /* One extra zeroed entry ends the array with NULL. FreePacketV and RecvV walk to that mark
     because they are given no count. */
  UDPpacket **v = (UDPpacket **)calloc((size_t)howmany + 1, sizeof *v);
  if (!v) {
    SDLNet_SetError("Out of memory");
    return NULL;
  }
  for (int i = 0; i < howmany; i++) {
    if (!(v[i] = SDLNet_AllocPacket(size))) {
      /* The failed entry is NULL, so the release stops right there, after the packets made so far. */
      SDLNet_FreePacketV(v);
      return NULL;
    }
  }
  return v;
}

void SDLNet_FreePacketV(UDPpacket **packetV) {
  if (!packetV) return;
  for (int i = 0; packetV[i]; i++) SDLNet_FreePacket(packetV[i]);
  free(packetV);
}

UDPsocket SDLNet_UDP_Open(Uint16 port) {
  UDPsocket sock = (UDPsocket)calloc(1, sizeof *sock);
  if (!sock) {
    SDLNet_SetError("Out of memory");
    return NULL;
  }
  /* Non-blocking, so a receive with nothing waiting returns at once and receive_one can report 0. */
  sock->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock->fd < 0) {
    SDLNet_SetError("Couldn't create socket: %s", strerror(errno));
    free(sock);
    return NULL;
  }
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = INADDR_ANY;
  sa.sin_port = htons(port);
  const int on = 1;
  /* Without this option the system refuses to send to a broadcast address. */
  setsockopt(sock->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (bind(sock->fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
    SDLNet_SetError("Couldn't bind to port %u: %s", port, strerror(errno));
    SDLNet_UDP_Close(sock);
    return NULL;
  }
  sock->local = local_address(sock->fd);
  return sock;
}

void SDLNet_UDP_SetPacketLoss(UDPsocket sock, int percent) {
  if (!sock) return;
  sock->loss = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

int SDLNet_UDP_Bind(UDPsocket sock, int channel, const IPaddress *address) {
  if (!sock || !address) {
    SDLNet_SetError("Passed a NULL socket or address");
    return -1;
  }
  if (channel == -1) {
    /* Free means having room, not being empty: four binds with -1 all land on channel 0 and the
       fifth goes to channel 1. If nothing has room, the loop ends at 32 and the range check below
       rejects it. */
    for (channel = 0; channel < SDLNET_MAX_UDPCHANNELS; channel++) {
      if (sock->binding[channel].count < SDLNET_MAX_UDPADDRESSES) break;
    }
  }
  if (channel < 0 || channel >= SDLNET_MAX_UDPCHANNELS) {
    SDLNet_SetError("Invalid channel (%d)", channel);
    return -1;
  }
  Channel *b = &sock->binding[channel];
  if (b->count >= SDLNET_MAX_UDPADDRESSES) {
    SDLNet_SetError("No room for new addresses");
    return -1;
  }
  b->address[b->count++] = *address;
  return channel;
}

void SDLNet_UDP_Unbind(UDPsocket sock, int channel) {
  if (sock && channel >= 0 && channel < SDLNET_MAX_UDPCHANNELS) sock->binding[channel].count = 0;
}

IPaddress *SDLNet_UDP_GetPeerAddress(UDPsocket sock, int channel) {
  if (!sock) return NULL;
  if (channel == -1) return &sock->local;
  if (channel < 0 || channel >= SDLNET_MAX_UDPCHANNELS || sock->binding[channel].count == 0) {
    SDLNet_SetError("No address bound to channel %d", channel);
    return NULL;
  }
  /* Points into the socket itself, so it becomes invalid when the socket is closed. Of several
     addresses bound to the channel, the first is given. */
  return &sock->binding[channel].address[0];
}

static int send_to(UDPsocket sock, UDPpacket *packet, const IPaddress *to) {
  /* rand() % 100 lies in 0 to 99, so a loss of 25 drops the packet for 0 to 24, and 100 drops each
     one. A dropped packet reports its full length as sent, just as a real loss on the network
     would look to the sender. */
  if (sock->loss && rand() % 100 < sock->loss) return (int)(packet->status = packet->len);
  struct sockaddr_in sa;
  fill_sockaddr(&sa, to);
  const ssize_t n = sendto(sock->fd, packet->data, (size_t)packet->len, MSG_NOSIGNAL,
                           (struct sockaddr *)&sa, sizeof sa);
  packet->status = (int)n;
  return n < 0 ? -1 : (int)n;
}

int SDLNet_UDP_SendV(UDPsocket sock, UDPpacket **packets, int npackets) {
  if (!sock || !packets) return 0;
  /* Counts datagrams, not packets: one packet on a channel with three addresses adds up to 3, and
     one on an unbound channel adds 0. With several addresses, status keeps the result of the last
     send. */
  int sent = 0;
  for (int i = 0; i < npackets; i++) {
    UDPpacket *p = packets[i];
    if (p->channel < 0) {
      if (send_to(sock, p, &p->address) >= 0) sent++;
      continue;
    }
    if (p->channel >= SDLNET_MAX_UDPCHANNELS) continue;
    const Channel *b = &sock->binding[p->channel];
    for (int k = 0; k < b->count; k++) {
      if (send_to(sock, p, &b->address[k]) >= 0) sent++;
    }
  }
  return sent;
}

int SDLNet_UDP_Send(UDPsocket sock, int channel, UDPpacket *packet) {
  if (!packet) return 0;
  /* The packet's own channel is overwritten, because SendV takes its destination from there. */
  packet->channel = channel;
  return SDLNet_UDP_SendV(sock, &packet, 1);
}

/* Which channel ADDRESS is bound to, or -1. */
static int channel_of(UDPsocket sock, const IPaddress *address) {
  /* Searched from the top, so an address bound to both channel 2 and channel 5 is reported as 5.
     Host and port are compared one by one because the structure may have padding bytes. */
  for (int c = SDLNET_MAX_UDPCHANNELS - 1; c >= 0; c--) {
    const Channel *b = &sock->binding[c];
    for (int k = 0; k < b->count; k++) {
      if (b->address[k].host == address->host && b->address[k].port == address->port) return c;
    }
  }
  return -1;
}

static int receive_one(UDPsocket sock, UDPpacket *packet) {
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  ssize_t n;
  do {
    /* Each call takes one whole datagram; if it is longer than maxlen, the rest of it is lost and
       doesn't come with the next call. */
    n = recvfrom(sock->fd, packet->data, (size_t)packet->maxlen, 0, (struct sockaddr *)&sa, &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    SDLNet_SetError("recvfrom() failed: %s", strerror(errno));
    packet->status = -1;
    return -1;
  }
  packet->len = (int)n;
  packet->status = (int)n;
  packet->address = from_sockaddr(&sa);
  packet->channel = channel_of(sock, &packet->address);
  return 1;
}

int SDLNet_UDP_RecvV(UDPsocket sock, UDPpacket **packets) {
  if (!sock || !packets) return -1;
  int count = 0;
  for (; packets[count]; count++) {
    const int got = receive_one(sock, packets[count]);
    if (got < 0) return -1;
    /* Nothing more is waiting: the packets filled so far are counted and the remaining ones stay
       as they were. */
    if (got == 0) break;
  }
  sock->ready = 0;
  return count;
}

int SDLNet_UDP_Recv(UDPsocket sock, UDPpacket *packet) {
  if (!sock || !packet) return -1;
  const int got = receive_one(sock, packet);
  sock->ready = 0;
  return got;
}

void SDLNet_UDP_Close(UDPsocket sock) {
  if (!sock) return;
  if (sock->fd >= 0) close(sock->fd);
  free(sock);
}

/* ---- socket sets ---------------------------------------------------------- */
SDLNet_SocketSet SDLNet_AllocSocketSet(int maxsockets) {
  SDLNet_SocketSet set = (SDLNet_SocketSet)calloc(1, sizeof *set);
  if (!set || maxsockets <= 0 ||
      !(set->sockets = (SDLNet_GenericSocket *)calloc((size_t)maxsockets, sizeof *set->sockets))) {
    free(set);
    SDLNet_SetError("Out of memory");
    return NULL;
  }
  set->max = maxsockets;
  return set;
}

int SDLNet_AddSocket(SDLNet_SocketSet set, SDLNet_GenericSocket sock) {
  /* A NULL socket isn't an error: the count is returned unchanged. Duplicates aren't looked for,
     so a socket added twice takes two slots and needs two removals. */
  if (!set || !sock) return set ? set->count : -1;
  if (set->count >= set->max) {
    SDLNet_SetError("socketset is full");
    return -1;
  }
  set->sockets[set->count++] = sock;
  return set->count;
}

int SDLNet_DelSocket(SDLNet_SocketSet set, SDLNet_GenericSocket sock) {
  if (!set) return -1;
  for (int i = 0; i < set->count; i++) {
    if (set->sockets[i] == sock) {
      /* The last entry fills the gap, so order isn't kept: removing A from A, B, C leaves C, B. */
      set->sockets[i] = set->sockets[--set->count];
      return set->count;
    }
  }
  SDLNet_SetError("socket not found in socketset");
  return -1;
}

/* TCP and UDP sockets both keep their descriptor right after READY. */
_Static_assert(offsetof(struct _TCPsocket, fd) == sizeof(int), "TCP socket layout");
/* fd_of reads the second int of whatever socket it gets, so moving fd in either structure must
   stop the build here. */
_Static_assert(offsetof(struct _UDPsocket, fd) == sizeof(int), "UDP socket layout");
static int fd_of(SDLNet_GenericSocket sock) { return ((const int *)sock)[1]; }

int SDLNet_CheckSockets(SDLNet_SocketSet set, Uint32 timeout) {
  if (!set) return -1;
  /* An empty set still waits out the timeout, so a loop built around this call keeps its pace; it
     also keeps the array below from having length zero. */
  if (set->count == 0) {
    if (timeout) SDL_Delay(timeout);
    return 0;
  }
  struct pollfd fds[set->count];
  for (int i = 0; i < set->count; i++) {
    fds[i].fd = fd_of(set->sockets[i]);
    fds[i].events = POLLIN;
    fds[i].revents = 0;
  }
  int n;
  do {
    /* poll takes a signed int, so a timeout above 0x7FFFFFFF becomes -1, an endless wait. After a
       signal the wait starts over with the full timeout. */
    n = poll(fds, (nfds_t)set->count, timeout > 0x7FFFFFFF ? -1 : (int)timeout);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SDLNet_SetError("poll() failed: %s", strerror(errno));
    return -1;
  }
  /* Any event counts, including the hang-up and error bits that poll reports unasked. A closed
     connection thus becomes ready, and the following Recv finds out about it. Sockets without
     events are set back to 0. */
  for (int i = 0; i < set->count; i++) set->sockets[i]->ready = fds[i].revents != 0;
  return n;
}

void SDLNet_FreeSocketSet(SDLNet_SocketSet set) {
  if (!set) return;
  free(set->sockets);
  free(set);
}
