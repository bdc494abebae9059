#ifndef SHAPEKIT_SHAPE_VERTEXCLIENT_H
#define SHAPEKIT_SHAPE_VERTEXCLIENT_H

#include <ostream>
#include <string>

#include "shape/vertexserver.h"

// Holder of one reference on one vertex server; the base of every shape.
// Copies share the server. A client about to change coordinates that other
// clients may see calls detach() first. Provided for int, float, double and
// long double.
template <typename T>
class VertexClient {
public:
    // No server.
    VertexClient();
    // A new server built with these values, on which this client holds the
    // first reference.
    VertexClient(int space, int size, int capacity, int growth);
    // Shares other's server (none when other has none).
    VertexClient(const VertexClient<T>& other);

    // Calls the virtual assign() and returns this client.
    virtual VertexClient<T>& operator=(const VertexClient<T>& other);
    // Shares other's server; a client without a server leaves this one without
    // a server too. Nothing when other is this client.
    virtual void assign(const VertexClient<T>& other);
    virtual ~VertexClient();
    // Gives this client a private deep copy of its server when another client
    // shares it (count above 1); nothing otherwise.
    virtual void detach();

    // Shares s, dropping the reference on the current server (which frees
    // itself if that was the last). Nothing when s is already the server.
    void setServer(VertexServer<T>& s);
    VertexServer<T>* getServer() { return server; }
    const VertexServer<T>* getServer() const { return server; }

    // The title line (when not empty), then the server's dump under the title
    // " Server:", or the line " Server: (nil)".
    void print(const std::string& title, std::ostream& os) const;

protected:
    VertexServer<T>* server;

private:
    void release();
};

#endif
