<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Ovelin</name>
    <message>
        <source>数据&quot;%1&quot;不识别</source>
        <translation>&quot;%1&quot; is not a hex byte.</translation>
    </message>
    <message>
        <source>数据长度不能超过%1个字节</source>
        <translation>The message can be at most %1 bytes long.</translation>
    </message>
    <message>
        <source>报文内容:</source>
        <translation>Message:</translation>
    </message>
    <message>
        <source>CRC校验</source>
        <translation>Add CRC</translation>
    </message>
    <message>
        <source>BCC校验</source>
        <translation>Add BCC</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>收到报文:</source>
        <translation>Replies:</translation>
    </message>
    <message>
        <source>清空收发报文</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>整理发送报文</source>
        <translation>Tidy message</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>目的IP</source>
        <translation>Peer IP</translation>
    </message>
    <message>
        <source>目的端口</source>
        <translation>Peer port</translation>
    </message>
    <message>
        <source>监听端口</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>收发配置</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>超时时间</source>
        <translation>Time-out</translation>
    </message>
    <message>
        <source>通信类型</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>发收</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>循环发收</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>监听</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>监控</source>
        <translation>Watch</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>次数  延迟</source>
        <translation>Count  Delay</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>延迟</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>无校验</source>
        <translation>None</translation>
    </message>
    <message>
        <source>奇校验</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>0校验</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>1校验</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>关于 Ovelin(&amp;A)...</source>
        <translation>&amp;About Ovelin...</translation>
    </message>
    <message>
        <source>恢复默认设置</source>
        <translation>Restore default settings</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>请输入一个正整数。</source>
        <translation>Please enter a positive integer.</translation>
    </message>
    <message>
        <source>数据长度应为偶数个</source>
        <translation>The message needs an even number of hex digits.</translation>
    </message>
    <message>
        <source>关于 Ovelin</source>
        <translation>About Ovelin</translation>
    </message>
    <message>
        <source>Ovelin 1.0 版</source>
        <translation>Ovelin version 1.0</translation>
    </message>
    <message>
        <source>串口与网络报文收发测试工具</source>
        <translation>Message tester for serial lines and IP networks</translation>
    </message>
    <message>
        <source>产品版本 %1</source>
        <translation>Product version %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>显示本帮助后退出。</source>
        <translation>Show this help and exit.</translation>
    </message>
    <message>
        <source>显示版本后退出。</source>
        <translation>Show the version and exit.</translation>
    </message>
    <message>
        <source>窗口的语言：zh（中文，默认）或 en（英文）。</source>
        <translation>Language of the window: zh (Chinese, the default) or en (English).</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>language</translation>
    </message>
    <message>
        <source>不认识的语言“%1”：请用 zh 或 en。</source>
        <translation>Unknown language &quot;%1&quot;: use zh or en.</translation>
    </message>
    <message>
        <source>多余的参数“%1”。</source>
        <translation>Unexpected argument &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Windows 套接字初始化失败。</source>
        <translation>Windows sockets initialization failed.</translation>
    </message>
    <message>
        <source>发送 %1  回复 %2  超时 %3  CRC错 %4</source>
        <translation>Sent %1  Replies %2  Time-outs %3  CRC errors %4</translation>
    </message>
    <message>
        <source>发送 %1  回复 %2  超时 %3  CRC错 %4  往返 最小 %5 平均 %6 最大 %7 ms</source>
        <translation>Sent %1  Replies %2  Time-outs %3  CRC errors %4  Round trip min %5 avg %6 max %7 ms</translation>
    </message>
    <message>
        <source>往返 %1 ms</source>
        <translation>round trip %1 ms</translation>
    </message>
    <message>
        <source>CRC错</source>
        <translation>bad CRC</translation>
    </message>
    <message>
        <source>与 --expect 不符</source>
        <translation>not as --expect</translation>
    </message>
    <message>
        <source>无校验, 奇校验, 偶校验, 0校验, 1校验 or N, O, E, S, M</source>
        <translation>N, O, E, S, M (or the window&apos;s Chinese names)</translation>
    </message>
    <message>
        <source>Sends a message as the Ovelin window does and prints every reply or
time-out as the window&apos;s numbered, time-stamped entry with its round trip,
then a summary: 发送 (frames sent)  回复 (replies)  超时 (time-outs)
CRC错 (replies with a wrong CRC)  往返 (round trips in ms).
</source>
        <translation>Sends a message as the Ovelin window does and prints every reply or
time-out as the window&apos;s numbered, time-stamped entry with its round trip,
then a summary: frames sent, replies, time-outs, CRC errors (replies with a
wrong CRC) and round trips (minimum, average and maximum in ms).
</translation>
    </message>
    <message>
        <source>                     PARITY 无校验 奇校验 偶校验 0校验 1校验 or N O E S M (无校验);
</source>
        <translation>                     PARITY N O E S M, or the window&apos;s Chinese names (N);
</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Stats</translation>
    </message>
    <message>
        <source>记录到文件...</source>
        <translation>Log to file...</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>把每个发出的帧、回复、超时和监听到的数据追加记录到文件。</source>
        <translation>Append every frame sent, reply, time-out and received listen chunk to the file.</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>绑定串口失败！%1: %2</source>
        <translation>cannot open serial port %1: %2</translation>
    </message>
    <message>
        <source>被其他程序占用（进程 %1）</source>
        <translation>in use by another program (process %1)</translation>
    </message>
    <message>
        <source>被其他程序占用（进程 %1 %2）</source>
        <translation>in use by another program (process %1 %2)</translation>
    </message>
    <message>
        <source>驱动不支持波特率 %1</source>
        <translation>the driver does not take baud rate %1</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>没有权限（把用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录）</source>
        <translation>permission denied (add the user to the dialout group: sudo usermod -aG dialout $USER, then log in again)</translation>
    </message>
    <message>
        <source>被其他程序占用</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>not a serial device</translation>
    </message>
    <message>
        <source>未连接，未发送</source>
        <translation>Not connected: nothing sent</translation>
    </message>
    <message>
        <source>串口设置...</source>
        <translation>Serial settings...</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial settings</translation>
    </message>
    <message>
        <source>输出线</source>
        <translation>Output lines</translation>
    </message>
    <message>
        <source>输入线</source>
        <translation>Input lines</translation>
    </message>
    <message>
        <source>读不到输入线：串口未打开，或设备没有这些线</source>
        <translation>Input lines unknown: the port is not open, or the device has no such lines</translation>
    </message>
    <message>
        <source>RS-485 模式</source>
        <translation>RS-485 mode</translation>
    </message>
    <message>
        <source>发送时 RTS 为高</source>
        <translation>RTS high while sending</translation>
    </message>
    <message>
        <source>发送后 RTS 为高</source>
        <translation>RTS high after sending</translation>
    </message>
    <message>
        <source>发送前延时(ms)</source>
        <translation>Delay before sending (ms)</translation>
    </message>
    <message>
        <source>发送后延时(ms)</source>
        <translation>Delay after sending (ms)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>驱动不支持 RS-485 模式（%1）</source>
        <translation>The driver has no RS-485 mode (%1)</translation>
    </message>
    <message>
        <source>报文内容、串口和其他全部设置都将回到初次启动时的样子。要恢复默认设置吗？</source>
        <translation>The message, the port and every other setting go back to those of a fresh start. Restore the default settings?</translation>
    </message>
    <message>
        <source>%1
本次的设置只保存在内存中，退出后不会保留。</source>
        <translation>%1
The settings of this run are kept in memory only: they are lost when it ends.</translation>
    </message>
    <message>
        <source>没有可用的主目录：HOME 与 XDG_CONFIG_HOME 都不是绝对路径，用户数据库里也没有。</source>
        <translation>There is no home to keep the settings in: neither HOME nor XDG_CONFIG_HOME is an absolute path, and the user database names none.</translation>
    </message>
    <message>
        <source>设置文件 %1 不是普通文件，没有读取。</source>
        <translation>The settings file %1 is not a regular file and was not read.</translation>
    </message>
    <message>
        <source>设置文件 %1 大于 %2 字节，没有读取。</source>
        <translation>The settings file %1 is larger than %2 bytes and was not read.</translation>
    </message>
    <message>
        <source>无法读取设置文件 %1：%2。</source>
        <translation>The settings file %1 cannot be read: %2.</translation>
    </message>
</context>
</TS>
