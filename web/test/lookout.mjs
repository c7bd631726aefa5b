// A proxy that forwards nothing: the browser is pointed at it for every
// address but the loopback one the page is served from, so that any
// connection the browser makes on its own (updates, telemetry, lists,
// portal checks) arrives here and is written down instead of leaving the
// machine.
import { createServer } from "node:net";

// "CONNECT host:443 HTTP/1.1" and "GET http://host/path HTTP/1.1" name
// the host they were for.
function hostOf(line) {
  const request = /^[A-Z]+ (\S+) HTTP\//.exec(line);
  return request ? request[1].replace(/^\w+:\/\//, "").replace(/[/:].*$/, "") : line;
}

export async function startLookout() {
  const seen = [];
  const server = createServer((socket) => {
    const at = seen.push("a connection that sent nothing") - 1;
    socket.once("data", (chunk) => {
      seen[at] = chunk.toString("latin1").split("\r\n")[0];
      socket.end("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    });
    socket.on("error", () => {});
    socket.setTimeout(2000, () => socket.destroy());
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    port: server.address().port,
    seen,
    hosts: () => [...new Set(seen.map(hostOf))],
    close: () => new Promise((done) => server.close(done)),
  };
}
