// What every browser test needs: the real program on a settings folder of its own, with the
// web interface on a free loopback port behind a password; headless Chromium (the system's)
// logged in through digest authentication; small local peers; screenshots.
//
// Environment: FERROX_PROGRAM (the executable), FERROX_SCREENSHOTS (a folder for the PNGs).

import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';

export const PASSWORD = 'browser test password';
export const PROGRAM = process.env.FERROX_PROGRAM;
export const SCREENSHOTS = process.env.FERROX_SCREENSHOTS || join(tmpdir(), 'ferrox-screenshots');
export const CHROMIUM = process.env.FERROX_CHROMIUM || '/usr/bin/chromium';
export const TIMEOUT_MS = 20000;
export const DESKTOP = { width: 1280, height: 900 };
export const PHONE = { width: 390, height: 844 };

export function passwordHash(password) {
  return createHash('md5').update(`:Quillmark-Ferrox:${password}`).digest('hex').toUpperCase();
}

// A port nothing listens on now (the program binds it a moment later).
export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// One PFO record of the settings file: TCP or UDP, enabled or not, local port to remote.
export function pfoRecord({ protocol = 'TCP', enabled = false, localPort, remoteHost = '127.0.0.1',
                            remotePort, note = '' }) {
  return ['PFO', protocol, enabled ? 'Enabled ' : 'Disabled', `127.0.0.1|${localPort}`, '|0',
          `${remoteHost}|${remotePort}`, '100', '60000', '', '10000', note, '', '', ''].join('\t');
}

export class Program {
  // `records`: PFO records; `settings`: further "Key\tValue" lines; `args`: further command
  // line arguments ("-Language", "fr").
  constructor({ records = [], settings = [], password = PASSWORD, args = [] } = {}) {
    this.records = records;
    this.settings = settings;
    this.password = password;
    this.args = args;
  }

  async start() {
    this.folder = mkdtempSync(join(tmpdir(), 'ferrox-browser-'));
    this.port = await freePort();
    this.url = `http://127.0.0.1:${this.port}`;
    const lines = [
      'ProgramName\tQuillmark Ferrox', 'ProgramVersion\t2.0', 'SettingsVersion\t4.01',
      'Preferences.ShowWelcomeScreen\tNo', 'WebInterface.Enabled\tYes',
      `WebInterface.ListeningPort\t${this.port}`,
      `WebInterface.AccessPasswordHash\t${this.password ? passwordHash(this.password) : ''}`,
      // Chromium keeps up to six connections to a server, one more than the default allows
      // from one address, and a closed context's connections take a moment to end.
      'WebInterface.MaxConnectionsPerIP\t12',
      ...this.settings, ...this.records,
    ];
    writeFileSync(this.settingsFile, lines.join('\n') + '\n');
    const environment = { ...process.env, FERROX_SYSTEMCTL: '' };
    delete environment.NOTIFY_SOCKET;
    delete environment.DISPLAY;
    delete environment.WAYLAND_DISPLAY;
    this.output = '';
    this.process = spawn(PROGRAM, ['-SettingsFolderPath', this.folder, ...this.args],
                         { env: environment });
    this.process.stdout.on('data', (d) => { this.output += d; });
    this.process.stderr.on('data', (d) => { this.output += d; });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    await waitUntil(() => connects(this.port), 'the web interface to listen');
    return this;
  }

  get settingsFile() { return join(this.folder, 'quillmark-ferrox.QMS'); }

  // The settings file as the program last saved it (UTF-16 with a byte-order mark).
  savedSettings() {
    const bytes = readFileSync(this.settingsFile);
    return bytes[0] === 0xff && bytes[1] === 0xfe ? bytes.subarray(2).toString('utf16le')
                                                  : bytes.toString('utf8');
  }

  // SIGTERM to our own child, and its exit code.
  async stop() {
    if (this.process.exitCode !== null) return this.process.exitCode;
    this.process.kill('SIGTERM');
    const timer = setTimeout(() => this.process.kill('SIGKILL'), TIMEOUT_MS);
    const code = await this.exited;
    clearTimeout(timer);
    return code;
  }
}

export function connects(port, host = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = net.connect(port, host);
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

export async function waitUntil(condition, what, timeoutMs = TIMEOUT_MS) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// A TCP server that sends every connection its own bytes back.
export async function echoServer() {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    socket.pipe(socket);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// Sends "ping" through the PFO on `port`, from `source` when given, and resolves with what came
// back before the PFO closed the connection.
export function echoThrough(port, source) {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress: source });
    let answer = '';
    socket.setTimeout(5000, () => { socket.destroy(); resolve(answer); });
    socket.on('connect', () => socket.write('ping'));
    socket.on('data', (data) => {
      answer += data;
      if (answer === 'ping') { socket.destroy(); resolve(answer); }
    });
    socket.on('close', () => resolve(answer));
    socket.on('error', () => resolve(answer));
  });
}

// The program with one TCP PFO to an echo server, started before the suite's tests and stopped
// (exit code 0 asserted) after them; its fields are filled in once started.
export function programWithOnePFO({ enabled = false } = {}) {
  const fixture = {};
  before(async () => {
    fixture.echo = await echoServer();
    fixture.localPort = await freePort();
    const record = pfoRecord({ enabled, localPort: fixture.localPort, remotePort: fixture.echo.port });
    fixture.program = await new Program({ records: [record] }).start();
  });
  after(async () => {
    assert.equal(await fixture.program.stop(), 0, fixture.program.output);
    await fixture.echo.close();
  });
  return fixture;
}

// The page's PFOID of the PFO listening on `localPort`, read from the main page.
export async function pfoId(page, url, localPort) {
  await page.goto(url + '/');
  const row = page.locator('tr.MainInfo', { has: page.locator(`td:text-is("${localPort}")`) });
  const stateId = await row.locator('td[name="State"]').getAttribute('id');
  return stateId.substring('State_'.length);
}

// Presses a tool of the page and waits for the page it answers with.
export async function press(page, name) {
  await Promise.all([page.waitForNavigation(), page.locator(`#${name}`).click()]);
}

// A client that holds a session through `port` open, sending `bytes` bytes every 50 ms until
// it is closed; resolves once the first echo came back.
export async function trafficClient(port, bytes = 64 * 1024) {
  const socket = net.connect(port, '127.0.0.1');
  socket.on('error', () => {});
  socket.on('data', () => {});
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('error', reject);
  });
  const chunk = Buffer.alloc(bytes, 0x61);
  const timer = setInterval(() => socket.write(chunk), 50);
  socket.write(chunk);
  await new Promise((resolve) => socket.once('data', resolve));
  return { close: () => { clearInterval(timer); socket.destroy(); } };
}

// Headless Chromium with the program's password for digest authentication (empty user name).
export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

export async function loggedInPage(browser, viewport = DESKTOP, password = PASSWORD) {
  const context = await browser.newContext({
    viewport,
    httpCredentials: { username: '', password },
  });
  const page = await context.newPage();
  page.setDefaultTimeout(TIMEOUT_MS);
  return page;
}

// Saves `page` as SCREENSHOTS/<name>.png (the whole page) and returns the path.
export async function screenshot(page, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  const path = join(SCREENSHOTS, `${name}.png`);
  await page.screenshot({ path, fullPage: true });
  return path;
}
