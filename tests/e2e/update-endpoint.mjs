// A local update endpoint for the end-to-end update tests: a test CA and server
// certificate made with openssl, a signing key made with minisign, and an
// HTTPS server (node's https module) that serves the release manifest and the
// gzip-compressed program in the form docs/updater.md describes.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

export const MANIFEST_PATH = '/updates/stable.json';
export const ARCHIVE_PATH = '/download/zarp-calendar.gz';
// The archive goes out in this many pieces with a pause between them, so the
// download's progress is visible in the page.
const ARCHIVE_PIECES = 8;
const PIECE_PAUSE_MS = 200;

const platformKey = () => `linux-${process.arch === 'arm64' ? 'aarch64' : 'x86_64'}`;

function makeCertificates(folder) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: folder, stdio: 'pipe' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-days', '1', '-subj', '/CN=zarp-e2e-test-ca', '-keyout', 'ca.key', '-out', 'ca.pem');
  openssl('req', ...ec, '-subj', '/CN=127.0.0.1', '-keyout', 'server.key', '-out', 'server.csr');
  writeFileSync(join(folder, 'server.ext'), 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-days', '1', '-extfile', 'server.ext', '-out', 'server.pem');
  return { caFile: join(folder, 'ca.pem'), key: join(folder, 'server.key'), cert: join(folder, 'server.pem') };
}

// A passwordless minisign key pair; `sign` returns the .minisig file's text.
function makeSigningKey(folder) {
  const publicFile = join(folder, 'minisign.pub');
  const secretFile = join(folder, 'minisign.key');
  execFileSync('minisign', ['-G', '-W', '-p', publicFile, '-s', secretFile], { stdio: 'pipe' });
  let count = 0;
  return {
    // The setting's form: the public-key file in base64.
    pubkey: readFileSync(publicFile).toString('base64'),
    sign(bytes, trustedComment) {
      const file = join(folder, `signed-${++count}.gz`);
      writeFileSync(file, bytes);
      execFileSync('minisign', ['-S', '-W', '-s', secretFile, '-m', file, '-x', `${file}.minisig`, '-t', trustedComment],
        { stdio: 'pipe' });
      return readFileSync(`${file}.minisig`, 'utf8');
    },
  };
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts the endpoint in `folder`. `offer({ version, program, signedProgram })`
 * sets the release it serves: `program` (the new program's bytes) is what the
 * archive holds, `signedProgram` (default: the same) what the signature covers.
 */
export async function startUpdateEndpoint(folder) {
  const certificates = makeCertificates(folder);
  const signing = makeSigningKey(folder);
  const requests = [];
  let release = null;

  const server = createServer(
    { key: readFileSync(certificates.key), cert: readFileSync(certificates.cert) },
    async (req, res) => {
      requests.push({ path: req.url, headers: req.headers });
      if (req.url === MANIFEST_PATH && release) {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(release.manifest));
      } else if (req.url === ARCHIVE_PATH && release) {
        const archive = release.archive;
        res.writeHead(200, { 'Content-Type': 'application/gzip', 'Content-Length': archive.length });
        const size = Math.ceil(archive.length / ARCHIVE_PIECES);
        for (let at = 0; at < archive.length; at += size) {
          res.write(archive.subarray(at, at + size));
          await pause(PIECE_PAUSE_MS);
        }
        res.end();
      } else {
        res.writeHead(404);
        res.end();
      }
    },
  );
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `https://127.0.0.1:${server.address().port}`;

  return {
    caFile: certificates.caFile,
    pubkey: signing.pubkey,
    endpoint: origin + MANIFEST_PATH,
    requests,
    offer({ version, program, signedProgram = program }) {
      const archive = gzipSync(program);
      const signed = signedProgram === program ? archive : gzipSync(signedProgram);
      const signature = signing.sign(signed, `zarp-calendar ${version}`);
      release = {
        archive,
        manifest: {
          version,
          notes: `What is new in ${version}.`,
          pub_date: '2026-12-01T10:00:00Z',
          platforms: {
            [platformKey()]: { url: origin + ARCHIVE_PATH, signature: Buffer.from(signature).toString('base64') },
          },
        },
      };
    },
    close() {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}
