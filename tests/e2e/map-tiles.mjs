// A local map service for the place picker's map: a MapLibre style with one
// raster source whose tiles are plain PNG squares, served on the address the
// test build's map style names (CMakePresets.json, preset "ci"). It records
// every path asked for.
import { createServer } from 'node:http';
import { crc32, deflateSync } from 'node:zlib';

// Below the kernel's ephemeral range (32768-60999), so no other socket of the run is handed this port.
export const MAP_PORT = 28631;

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A 256-pixel square PNG of one colour. */
export function solidPng([r, g, b], size = 256) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + size * 3);
  for (let x = 0; x < size; x += 1) row.set([r, g, b], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: size }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export async function startMapTiles() {
  const origin = `http://127.0.0.1:${MAP_PORT}`;
  const requests = [];
  const tile = solidPng([120, 180, 120]);
  const style = {
    version: 8,
    sources: { land: { type: 'raster', tiles: [`${origin}/map/tiles/{z}/{x}/{y}.png`], tileSize: 256, maxzoom: 6 } },
    layers: [
      { id: 'sea', type: 'background', paint: { 'background-color': '#a9cce3' } },
      { id: 'land', type: 'raster', source: 'land' },
    ],
  };
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.setHeader('Access-Control-Allow-Origin', '*');
    if (request.url === '/map/style.json') {
      response.setHeader('Content-Type', 'application/json');
      response.end(JSON.stringify(style));
    } else if (/^\/map\/tiles\/\d+\/\d+\/\d+\.png$/.test(request.url)) {
      response.setHeader('Content-Type', 'image/png');
      response.end(tile);
    } else {
      response.statusCode = 404;
      response.end('not found');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(MAP_PORT, '127.0.0.1', resolve);
  });
  return { origin, requests, stop: () => new Promise((resolve) => server.close(resolve)) };
}
