#!/usr/bin/env node
// tuf-js refreshing a repository made by tools/fixtures/make_repository.js from its first root,
// with the documents read from disk (as our seed repository reads them), timed in-process.
//
//   node tests/trust/tufjs_refresh_benchmark.js <repo_dir> [iterations]
//
// Prints one JSON line: {"iterations": N, "mean_ms": M, "min_ms": m}.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { Updater } = require(path.join(__dirname, '../../tools/fixtures/node_modules/tuf-js'));
const { DownloadHTTPError } = require(path.join(__dirname, '../../tools/fixtures/node_modules/tuf-js/dist/error'));

class FileFetcher {
  constructor(dir) { this.dir = dir; }
  async downloadBytes(url, maxLength) {
    const name = url.slice(url.lastIndexOf('/') + 1);
    let data;
    try {
      data = fs.readFileSync(path.join(this.dir, name));
    } catch {
      throw new DownloadHTTPError(`not found: ${name}`, 404);
    }
    if (data.length > maxLength) throw new Error(`too long: ${name}`);
    return data;
  }
  async downloadFile(url, maxLength, handler) {
    const data = await this.downloadBytes(url, maxLength);
    const file = path.join(os.tmpdir(), `tufjs-bench-${process.pid}`);
    fs.writeFileSync(file, data);
    try { return await handler(file); } finally { fs.rmSync(file, { force: true }); }
  }
}

async function once(repo) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tufjs-bench-'));
  fs.copyFileSync(path.join(repo, 'client', 'root.json'), path.join(scratch, 'root.json'));
  try {
    const start = process.hrtime.bigint();
    const updater = new Updater({
      metadataDir: scratch,
      metadataBaseUrl: 'file:///metadata/',
      fetcher: new FileFetcher(path.join(repo, 'metadata')),
    });
    await updater.refresh();
    if (!(await updater.getTargetInfo('client.vqa'))) throw new Error('client.vqa not described');
    return Number(process.hrtime.bigint() - start) / 1e6;
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

async function main() {
  const [repo, n = '50'] = process.argv.slice(2);
  await once(repo);  // warm-up
  const times = [];
  for (let i = 0; i < Number(n); i++) times.push(await once(repo));
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  process.stdout.write(JSON.stringify({ iterations: times.length, mean_ms: +mean.toFixed(3), min_ms: +Math.min(...times).toFixed(3) }) + '\n');
}

main().catch((e) => { process.stderr.write(`${e.stack}\n`); process.exit(1); });
